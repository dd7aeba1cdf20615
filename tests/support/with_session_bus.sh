#!/bin/sh
# Runs a test program inside a private D-Bus session bus that ends with it. The deadline keeps
# a stuck bus or program from hanging the run.
exec timeout --kill-after=10 280 dbus-run-session -- "$@"
