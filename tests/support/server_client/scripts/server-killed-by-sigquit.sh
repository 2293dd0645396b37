#!/bin/sh
# Fake server that dies of SIGQUIT, whose number is the exit code by which a
# server says that another one holds the design. Perl can restore the default
# action even where the shell was started with the signal ignored.
ulimit -c 0
exec perl -e '$SIG{QUIT} = "DEFAULT"; kill "QUIT", $$; exit 1'
