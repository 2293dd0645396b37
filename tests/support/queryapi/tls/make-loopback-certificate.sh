#!/bin/sh
# Makes the self-signed certificate and key of the loopback TLS test server:
# valid for 127.0.0.1 and localhost for a hundred years, so that the tests
# never meet an expired one. Run from this folder; commit both files.
set -eu
openssl req -x509 -newkey rsa:2048 -nodes -days 36500 \
    -keyout loopback-key.pem -out loopback-cert.pem \
    -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,digitalSignature,keyEncipherment,keyCertSign"
