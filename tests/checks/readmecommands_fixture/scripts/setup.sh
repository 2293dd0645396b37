#!/usr/bin/env bash
# The fixture's set-up: its package list is what the check reads.
packages=(
  cmake git  # comments are no packages
  python3
)
