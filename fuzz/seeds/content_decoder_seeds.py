#!/usr/bin/env python3
"""Writes the seeds of the content decoder's target into
fuzz/corpus/content_decoder/: a line naming the encoding, a byte choosing the
chunk size and the limit, then the wire bytes, in each encoding the decoder
takes and a few ways to get one wrong.

    python3 fuzz/seeds/content_decoder_seeds.py [CORPUS_FOLDER]
"""

import gzip
import pathlib
import sys
import zlib

TEXT = b'<super-manifest version="2.0"><app-manifest-list/></super-manifest>\n' * 4


def bare_deflate(data):
    packer = zlib.compressobj(wbits=-zlib.MAX_WBITS)
    return packer.compress(data) + packer.flush()


def gzipped(data):
    return gzip.compress(data, mtime=0)


SEEDS = {
    'gzip-bytewise.bin': b'gzip\n\x00' + gzipped(TEXT),
    'gzip-two-members.bin': b'gzip\n\x07' + gzipped(b'first ') + gzipped(b'second'),
    'gzip-cut-short.bin': b'gzip\n\x0f' + gzipped(TEXT)[:-8],
    'deflate-zlib.bin': b'deflate\n\x03' + zlib.compress(TEXT),
    'deflate-bare.bin': b'deflate\n\x00' + bare_deflate(TEXT),
    'deflate-past-limit.bin': b'deflate\n\x81' + bare_deflate(b'x' * 4096),
    'identity.bin': b'identity\n\x10' + TEXT,
    'nested-encodings.bin': b'GZIP, gzip\n\x10' + gzipped(gzipped(TEXT)),
}


def main():
    default = pathlib.Path(__file__).resolve().parent.parent / 'corpus' / 'content_decoder'
    folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in SEEDS.items():
        (folder / name).write_bytes(data)


if __name__ == '__main__':
    main()
