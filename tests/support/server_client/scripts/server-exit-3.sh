#!/bin/sh
# Fake server that finds the design held by another server and exits with 3.
exit 3
