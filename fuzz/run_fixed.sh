#!/bin/sh
# Runs a fuzz target (its path and arguments follow) without address-space
# randomisation where the machine allows it: with randomisation a few
# coverage counts change from run to run, and a fixed seed would not take
# the same path every time.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$@"
fi
exec "$@"
