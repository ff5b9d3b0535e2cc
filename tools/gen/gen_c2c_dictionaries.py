#!/usr/bin/env python3
"""Generates the Chinese script conversion dictionaries.

    gen_c2c_dictionaries.py DUMP_DIR VERSIONS OUT_CC

Run tools/gen/gen_c2c_dictionaries rather than this script. DUMP_DIR holds
the text dumps (key TAB candidates separated by spaces) of the OpenCC
dictionaries STCharacters, STPhrases, TSCharacters and TSPhrases.

Each dictionary keeps the entries whose key and first candidate are one
three-byte UTF-8 character (the unigram tables) or two of them (the bigram
tables). Unigrams that map a character to itself are dropped: the converter
copies what it does not find. Bigrams that map a pair to itself stay: a
matched pair is consumed whole, which keeps its characters from being
converted one by one.

Every table is written as a sorted-array blob: seven little-endian 32-bit
header words (num_keys, ceil_log2_num_keys, ka_bits, kb_bits, value_bits,
a_size, b_size), table A (257 bucket starts by first key byte, each
ceil_log2_num_keys bits wide, packed least significant bit first, plus four
bytes of padding) and table B (the sorted entries: key without its first
byte, then value).

The output is a C++ file defining the blobs and the table of contents that
c2c_dictionary_create() returns.
"""

import os
import sys

GENERATOR = 'tools/gen/gen_c2c_dictionaries'
KA_BITS = 8

# (table of contents name, dump, characters per key)
TABLES = [
    ('C2C.dic.sc2tc_unigram', 'STCharacters', 1),
    ('C2C.dic.sc2tc_bigram', 'STPhrases', 2),
    ('C2C.dic.tc2sc_unigram', 'TSCharacters', 1),
    ('C2C.dic.tc2sc_bigram', 'TSPhrases', 2),
]


def three_byte_chars(text, count):
    return len(text) == count and all(len(c.encode('utf-8')) == 3 for c in text)


def read_dump(path, count):
    pairs = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line:
                continue
            key, candidates = line.split('\t', 1)
            value = candidates.split(' ')[0]
            if not three_byte_chars(key, count) or not three_byte_chars(value, count):
                continue
            if count == 1 and key == value:
                continue
            if key in pairs:
                raise SystemExit(f'{path}: key {key} twice')
            pairs[key.encode('utf-8')] = value.encode('utf-8')
    return pairs


def ceil_log2(n):
    c = 0
    while (1 << c) < n:
        c += 1
    return c


def pack_blob(pairs):
    """The blob bytes and the entries in table order."""
    entries = sorted(pairs.items())
    n = len(entries)
    c = ceil_log2(n)
    # The directory's last number is n, in fields of c bits: a count of
    # keys that is a power of two (or below three) cannot be written.
    if n < 3 or n == (1 << c):
        raise SystemExit(f'a table of {n} keys cannot be written')
    key_len = len(entries[0][0])
    value_len = len(entries[0][1])
    assert all(len(k) == key_len and len(v) == value_len for k, v in entries)
    prefix_bytes = KA_BITS // 8
    range_a = 1 << KA_BITS

    starts = []
    j = 0
    for prefix in range(range_a + 1):
        while j < n and entries[j][0][0] < prefix:
            j += 1
        starts.append(j)
    assert starts[-1] == n
    bits = 0
    for i, start in enumerate(starts):
        bits |= start << (i * c)
    a_bits_bytes = ((range_a + 1) * c + 7) // 8
    table_a = bits.to_bytes(a_bits_bytes, 'little') + bytes(4)

    table_b = b''.join(k[prefix_bytes:] + v for k, v in entries)
    header = [n, c, KA_BITS, (key_len - prefix_bytes) * 8, value_len * 8,
              len(table_a), len(table_b)]
    blob = b''.join(w.to_bytes(4, 'little') for w in header) + table_a + table_b
    return blob, header, entries


def escape(data):
    return ''.join(f'\\{b:03o}' for b in data)


def literal_for_value(value):
    """Value bytes in a string literal: the characters themselves when they
    are CJK ideographs, else octal escapes."""
    text = value.decode('utf-8')
    if all(0x3400 <= ord(ch) <= 0x9FFF or 0xF900 <= ord(ch) <= 0xFAFF for ch in text):
        return text
    return escape(value)


def write_blob(out, var, name, blob, header, entries):
    n, c, ka, kb, vb, a_size, b_size = header
    out.write(f'// {name}: {n} keys, ceil_log2_num_keys {c}, ka_bits {ka}, '
              f'kb_bits {kb}, value_bits {vb},\n')
    out.write(f'// a_size {a_size}, b_size {b_size}; {len(blob)} bytes.\n')
    out.write(f'alignas(4) constexpr char {var}[] =\n')
    head = blob[:28 + a_size]
    for i in range(0, len(head), 16):
        out.write(f'    "{escape(head[i:i + 16])}"\n')
    prefix_bytes = ka // 8
    for key, value in entries:
        out.write(f'    "{escape(key[prefix_bytes:])}" "{literal_for_value(value)}"'
                  f'  // {key.decode("utf-8")}\n')
    out.write('    ;\n')
    out.write(f'static_assert(sizeof({var}) == {len(blob)} + 1);\n\n')


def main(argv):
    dump_dir, versions, out_path = argv[1:4]
    blobs = []
    for name, dump, count in TABLES:
        pairs = read_dump(os.path.join(dump_dir, dump + '.txt'), count)
        blob, header, entries = pack_blob(pairs)
        blobs.append((name, dump, blob, header, entries))

    with open(out_path, 'w', encoding='utf-8') as out:
        out.write(f'// Generated by {GENERATOR} from the Debian packages\n')
        out.write(f'// {versions}: the OpenCC dictionaries\n')
        out.write('// ' + ', '.join(d for _, d, _ in TABLES) + ' dumped with opencc_dict.\n')
        out.write('// Do not edit: run the generator. Each entry line holds the key without\n')
        out.write('// its first byte and the value; the comment shows the whole key.\n\n')
        out.write('#include <cstdint>\n\n')
        out.write('#include "i18n/cjk/c2c/c2c_dictionary.h"\n\n')
        out.write('namespace {\n\n')
        variables = []
        for i, (name, dump, blob, header, entries) in enumerate(blobs):
            var = 'k' + ''.join(p.capitalize() for p in name.split('.')[-1].split('_'))
            variables.append(var)
            write_blob(out, var, name, blob, header, entries)
        out.write('constexpr C2CDictionaryEntry kTableOfContents[] = {\n')
        for (name, _, blob, _, _), var in zip(blobs, variables):
            out.write(f'    {{"{name}", {var}, sizeof({var}) - 1, {{}}}},\n')
        out.write('    {nullptr, nullptr, 0, {}},\n')
        out.write('};\n\n')
        out.write('}  // namespace\n\n')
        out.write('const C2CDictionaryEntry* c2c_dictionary_create() { return kTableOfContents; }\n\n')
        out.write(f'int c2c_dictionary_size() {{ return {len(blobs)}; }}\n')
    for name, _, blob, header, _ in blobs:
        print(f'{name}: {header[0]} keys, {len(blob)} bytes', file=sys.stderr)


if __name__ == '__main__':
    main(sys.argv)
