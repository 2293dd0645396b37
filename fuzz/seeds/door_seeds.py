#!/usr/bin/env python3
"""Writes the seeds of the shapes that once cost the readers of outside XML
seconds and gigabytes, into fuzz/corpus/<target>/door-*, for every XML
target: a document type declaring default attributes, which the parser adds
to every element; one start tag with as many attributes as the fuzzer's
largest input holds, whose duplicate check is quadratic; and for pictures, a
picture packed twice and one that names /dev/stdin. Every one of them must
be refused (or read) in well under a second.

    python3 fuzz/seeds/door_seeds.py [CORPUS_FOLDER]
"""

import gzip
import pathlib
import sys

# libFuzzer's largest input in scripts/fuzz.sh.
MAX_LEN = 64 * 1024
DECLARED_DEFAULTS = 1000

SVG_NS = 'xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"'

# Target: (bytes before the document that pick its reader, root element with
# its namespace, child element, whether it reads pictures).
TARGETS = {
    'asset_version': (b'\x01', 'version', 'a', False),
    'custom_data': (b'', 'Root', 'Item', False),
    'design_library_hints': (b'', 'design', 'devices', False),
    'hobto_view': (b'1', 'View xmlns="http://www.varentek.com/xsd/zvhobtoview_v1"', 'Cores', False),
    'info_xml': (b'', 'info', 'part', False),
    'library_folder': (b'\x00', 'DeviceSupportLibrary', 'core', False),
    'manifest_xml': (b'0', 'super-manifest version="2.0"', 'app-manifest-list', False),
    'memories_file': (b'\x01', 'Memories xmlns=":/dtd/zvdatamemories_v1.xsd"', 'PhysicalMemories', False),
    'module_view': (b'1', 'View xmlns="http://www.varentek.com/xsd/zvmoduleview_v1"', 'Module', False),
    'outside_picture': (b'', 'svg ' + SVG_NS, 'rect', True),
    'parameterized_svg': (b'', 'svg ' + SVG_NS, 'rect', True),
    # Connections reader, validated.
    'part_file': (b'\x05', 'Connections xmlns="http://www.varentek.com/xsd/zvdataconnections_v1"', 'Connection',
                  False),
    'studio_view': (b'', 'View xmlns="http://www.varentek.com/xsd/zvstudioview_v2"', 'Profiles', False),
    'xml_document': (b'', 'Connections xmlns="http://www.varentek.com/xsd/zvdataconnections_v1"', 'Connection',
                     False),
}

# The door's own target: a choice byte (format, part, namespace processing
# and walk: fuzz/targets/outside_xml_door.cpp), then the sizes of the pieces
# it is fed.
DOOR_PIECES = bytes([0, 6, 255, 63])
DOOR_FORMATS = {'data': 0, 'svg': 1, 'parameterized-svg': 2}
FRAGMENT = 3
NAMESPACES = 6
WALKS = {'read-next': 0, 'next-start-element': 12, 'skip-element': 24, 'text-with-children': 36,
         'text-without-children': 48, 'text-failing-on-children': 60}

# Small documents the door admits or refuses, for the door's own target:
# (file name, choice byte, document).
DOOR_DOCUMENTS = [
    ('data-tokens.xml', DOOR_FORMATS['data'],
     b'<?xml version="1.0" encoding="UTF-8"?>\n<r a="1"><b>t&amp;&#65;</b><!-- c --><?pi x?>'
     b'<![CDATA[<d>]]>\n<e/></r>\n'),
    ('data-public-doctype.xml', DOOR_FORMATS['data'] + WALKS['next-start-element'],
     b'<!DOCTYPE r PUBLIC "-//X//DTD R//EN" "r.dtd">\n<r><a>x</a></r>'),
    ('data-namespaces.xml', DOOR_FORMATS['data'] + NAMESPACES + WALKS['text-with-children'],
     b'<q:r xmlns:q="urn:q" xmlns="urn:d"><q:a q:x="1">t<b>u</b>v</q:a><c>w</c></q:r>'),
    ('data-undeclared-prefix.xml', DOOR_FORMATS['data'] + NAMESPACES + WALKS['skip-element'],
     b'<r><q:a><b/></q:a></r>'),
    ('data-malformed.xml', DOOR_FORMATS['data'] + WALKS['text-failing-on-children'],
     b'<r><a>t<b/></a><c></r>'),
    ('data-truncated.xml', DOOR_FORMATS['data'] + WALKS['text-without-children'], b'<r><a>t<b>u</b></a><c'),
    ('data-utf16.xml', DOOR_FORMATS['data'], b'<?xml version="1.0" encoding="UTF-16"?>\n<r/>'),
    ('data-internal-subset.xml', DOOR_FORMATS['data'], b'<!DOCTYPE r [<!ENTITY e "x">]>\n<r>&e;</r>'),
    ('data-deep.xml', DOOR_FORMATS['data'], b'<a>' * 257 + b'</a>' * 257),
    ('data-fragment.xml', DOOR_FORMATS['data'] + FRAGMENT, b't<b x="1">u</b>\n<!-- c -->v'),
    ('svg-picture.svg', DOOR_FORMATS['svg'],
     b'<?xml version="1.0"?>\n<svg ' + SVG_NS.encode() + b'><defs><rect id="r" width="4" height="4"/></defs>'
     b'<use xlink:href="#r"/><style>rect { fill: url(#g); }</style></svg>\n'),
    ('svg-stylesheet.svg', DOOR_FORMATS['svg'],
     b'<?xml-stylesheet href="s.css"?>\n<svg ' + SVG_NS.encode() + b'/>'),
    ('parameterized-svg-entities.svg', DOOR_FORMATS['parameterized-svg'],
     b'<?xml version="1.0"?>\n<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "svg11.dtd" [\n'
     b'  <!-- defaults -->\n  <!ENTITY w "10">\n  <!ENTITY fill \'#3070b0\'>\n]>\n'
     b'<svg ' + SVG_NS.encode() + b'><rect width="&w;" fill="&fill;"/></svg>\n'),
    ('parameterized-svg-parameter-entity.svg', DOOR_FORMATS['parameterized-svg'],
     b'<!DOCTYPE svg [<!ENTITY % p "x"> %p;]>\n<svg/>'),
    ('parameterized-svg-fragment.svg', DOOR_FORMATS['parameterized-svg'] + FRAGMENT, b'<g><rect/></g>'),
]


def declaration():
    return b'<?xml version="1.0"?>\n'


def attlist_defaults(prefix, root, child):
    """Every <child> gets a thousand declared attributes from the parser."""
    name = root.split()[0]
    defaults = b''.join(b' x%d CDATA "v"' % i for i in range(DECLARED_DEFAULTS))
    head = declaration() + b'<!DOCTYPE %s [\n<!ATTLIST %s%s>\n]>\n<%s>' % (
        name.encode(), child.encode(), defaults, root.encode())
    tail = b'</%s>\n' % name.encode()
    element = b'<%s/>' % child.encode()
    count = (MAX_LEN - len(prefix) - len(head) - len(tail)) // len(element)
    return prefix + head + element * count + tail


def many_attributes(prefix, root, _child):
    """One start tag with as many attributes as the largest input holds."""
    head = declaration() + b'<' + root.encode()
    tail = b'/>\n'
    attributes = bytearray()
    room = MAX_LEN - len(prefix) - len(head) - len(tail)
    i = 0
    while True:
        attribute = b' a%d=""' % i
        if len(attributes) + len(attribute) > room:
            break
        attributes += attribute
        i += 1
    return prefix + head + bytes(attributes) + tail


def packed_twice(prefix):
    """A picture that inflates to a few hundred bytes, then to megabytes."""
    svg = b'<svg ' + SVG_NS.encode() + b'>' + b' ' * (8 * 1024 * 1024) + b'</svg>\n'
    return prefix + gzip.compress(gzip.compress(svg, mtime=0), mtime=0)


def stdin_href(prefix):
    return prefix + declaration() + (
        b'<svg ' + SVG_NS.encode() + b' width="10" height="10">\n'
        b'  <image xlink:href="/dev/stdin" width="10" height="10"/>\n</svg>\n')


def write(folder, name, content):
    assert len(content) <= MAX_LEN, (folder, name, len(content))
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(content)


def main():
    corpus = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / 'corpus'
    for target, (prefix, root, child, picture) in TARGETS.items():
        folder = corpus / target
        write(folder, 'door-attlist-defaults.bin', attlist_defaults(prefix, root, child))
        write(folder, 'door-many-attributes.bin', many_attributes(prefix, root, child))
        if picture:
            write(folder, 'door-packed-twice.bin', packed_twice(prefix))
            write(folder, 'door-href-stdin.bin', stdin_href(prefix))

    door = corpus / 'outside_xml_door'
    for name, choice, document in DOOR_DOCUMENTS:
        write(door, name, bytes([choice]) + DOOR_PIECES + document)
    for format_name, choice in DOOR_FORMATS.items():
        prefix = bytes([choice]) + DOOR_PIECES
        root = 'svg ' + SVG_NS if choice else 'Connections'
        write(door, 'door-attlist-defaults-%s.bin' % format_name, attlist_defaults(prefix, root, 'a'))
        write(door, 'door-many-attributes-%s.bin' % format_name, many_attributes(prefix, root, 'a'))
        if choice:
            write(door, 'door-packed-twice-%s.bin' % format_name, packed_twice(prefix))
            write(door, 'door-href-stdin-%s.bin' % format_name, stdin_href(prefix))


if __name__ == '__main__':
    main()
