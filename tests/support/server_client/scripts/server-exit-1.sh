#!/bin/sh
# Fake server that fails at once.
exit 1
