#!/usr/bin/env bash
# The fixture's run: its target list is what the check reads.
cmake --build "$build" --target setupdesk-cli
