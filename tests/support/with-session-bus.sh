#!/bin/sh
# Runs a test program on a session bus of the suite's own, never the
# machine's: scripts/test.sh starts one bus for the whole suite and names it in
# IMAGESAVER_TEST_BUS; a test started any other way (ctest by hand, an IDE)
# gets a private bus for its run. Without any bus, a program that looks for
# one may start D-Bus autolaunch, which waits for ever on an X display that
# does not answer.
if [ -n "${IMAGESAVER_TEST_BUS:-}" ] && [ "$IMAGESAVER_TEST_BUS" = "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec "$@"
fi
exec dbus-run-session -- "$@"
