#!/bin/sh
# Fake server that dies of SIGQUIT, whose number is the exit code by which a
# server says that another one holds the design.
ulimit -c 0
kill -QUIT $$
exit 1
