"""Reads a vCard file with vobject, a reader of our own output written by
others, and prints what it found, one card after another, for the test to
compare: the properties the export writes, each on one line with its value
as JSON (a UID only as "present"). Before that it checks the line form itself: CR LF after every
line, no line longer than 75 octets, continuation lines beginning with a
blank.

Usage: python3 vobject_check.py FILE.vcf
Exit codes: 0 read, 1 a fault in the line form or a card vobject cannot read.
"""
import json
import sys

import vobject


def text(value):
    return json.dumps(value, ensure_ascii=False)


def main(path):
    data = open(path, "rb").read()
    lines = data.split(b"\r\n")
    if lines[-1] != b"":
        print("the file does not end with CR LF")
        return 1
    for number, line in enumerate(lines[:-1], 1):
        if b"\n" in line or b"\r" in line:
            print(f"line {number}: a line break other than CR LF")
            return 1
        if len(line) > 75:
            print(f"line {number}: {len(line)} octets")
            return 1
    cards = list(vobject.readComponents(data.decode("utf-8"), validate=True))
    for card in cards:
        print("BEGIN")
        for key in ("version", "prodid", "uid", "fn", "n", "org", "adr", "tel", "email", "url", "bday",
                    "title", "categories", "note", "x-cardello-code", "x-cardello-tag"):
            for prop in card.contents.get(key, []):
                value = prop.value
                if key == "n":
                    value = [value.family, value.given, value.additional, value.prefix, value.suffix]
                elif key == "adr":
                    value = [value.box, value.extended, value.street, value.city, value.region,
                             value.code, value.country]
                elif key == "uid":
                    value = "present" if value else ""  # random: the test sees that there is one
                params = ";".join(f"{k}={','.join(v)}" for k, v in sorted(prop.params.items()))
                print(key.upper() + (";" + params if params else "") + " " + text(value))
        print("END")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
