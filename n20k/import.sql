PRAGMA journal_mode=DELETE;
PRAGMA synchronous=EXTRA;
PRAGMA cache_size=-32767;
CREATE TABLE t(lastname TEXT, firstname TEXT, company TEXT, addr1 TEXT, addr2 TEXT, city TEXT, state TEXT, zip TEXT, phone TEXT, note1 TEXT, note2 TEXT, note3 TEXT, code TEXT);
.mode csv
.import n20k/CDLDATA.txt t
ALTER TABLE t ADD COLUMN tag TEXT DEFAULT '0';
CREATE INDEX t_lastname ON t(lastname);
CREATE INDEX t_firstname ON t(firstname);
CREATE INDEX t_company ON t(company);
CREATE INDEX t_addr1 ON t(addr1);
CREATE INDEX t_addr2 ON t(addr2);
CREATE INDEX t_city ON t(city);
CREATE INDEX t_state ON t(state);
CREATE INDEX t_zip ON t(zip);
CREATE INDEX t_phone ON t(phone);
CREATE INDEX t_note1 ON t(note1);
CREATE INDEX t_note2 ON t(note2);
CREATE INDEX t_note3 ON t(note3);
CREATE INDEX t_code ON t(code);
CREATE INDEX t_tag ON t(tag);
