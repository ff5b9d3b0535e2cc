#!/usr/bin/env python3
"""Writes the one-character map of nlp::UnicodeNormalizer.

    gen_unicode_normalizer_map.py ICU_DECOMPOSE ICU_VERSION OUT_FILE

Run tools/gen/gen_unicode_normalizer_map rather than this script.

Groups are listed as ranges of code points; the compatibility and
canonical-decomposition groups take their values from ICU, the rest are
fixed here. A key may belong to one group only.
"""

import subprocess
import sys

GENERATOR = 'tools/gen/gen_unicode_normalizer_map'
EXPECTED_ENTRIES = 1882


def R(spec):
    """'00A0 2000-200A' -> list of code points."""
    out = []
    for part in spec.split():
        if '-' in part:
            a, b = part.split('-')
            out.extend(range(int(a, 16), int(b, 16) + 1))
        else:
            out.append(int(part, 16))
    return out


SPACES = R('00A0 2000-200A 205F 3000 1360-1361 1368 200E-200F FEFF')
DELETED = R('02C4 02C6-02C8 02CD 0300-0303 030E 0331-0332 0342-0345 037A '
            '0384-0385 0559-055B 055E-055F 0610-0615 0640 064B-065E 0670 '
            '06D6-06DC 06DF-06E8 06EA-06ED 093D 0950-0954 0F04-0F07 0F34-0F37 '
            '1FBD-1FC1 1FCD-1FCF 1FDD-1FDF 1FED-1FEF 1FFD-1FFE 200C-200D')
DIGIT_RANGES = R('0660 06F0 0966 0A66 0AE6 0BE6 0C66 0CE6 0D66 0E50 0ED0 0F20 '
                 '1040 1090 17E0 FF10')
PUNCT = {
    '!': '01C3 203C',
    '"': '02BA 05F4 201C-201F 2033 2036 300A-300B 301D-301F',
    '%': '066A',
    '&': '03D7',
    "'": '00B4 02B9 02BB-02BF 02CA-02CB 05F3 2018-2019 201B 2032',
    '(': '0F3A 0F3C FD3E',
    ')': '0F3B 0F3D FD3F',
    '*': '061E 066D 2217',
    ',': '055D 060C 066C 104A 1363 201A 3001 FF64',
    '-': '00AD 058A 05BE 2010-2015 2212',
    '.': '0589 066B 06D4 0964-0965 0970 09F7 104B 104D 1362 17D4-17D5',
    '/': '060D 2044 2215',
    ':': '05C3 1365-1366 17D6 2236',
    ';': '061B 1364',
    '<': '2039 2329 3008',
    '=': '301B',
    '>': '203A 232A 3009',
    '?': '061F 1367',
    '[': '301A',
    '^': '2303',
    '`': '2035',
    '|': '00A6 01C0 05C0 2223 2758',
    '~': '02DC 203E 223C 301C',
}
CANONICAL = R('06C0 06C2 06D3 0929 0931 0934 0B94 0BCA-0BCC 0C48 0CC0 '
              '0CC7-0CC8 0CCA-0CCB 0D4A-0D4C 1026 FBA4-FBA5 FBB0-FBB1')
HALFWIDTH_HANGUL = R('FFA0-FFBE FFC2-FFC7 FFCA-FFCF FFD2-FFD7 FFDA-FFDC')
ARABIC_MARK_FORMS = R('FC5E-FC63 FCF2-FCF4 FE70-FE72 FE74 FE76-FE7F')
COMPAT = R('00B5 017F 037E 03D0-03D6 03F0-03F2 03F4-03F5 03F9 0587 0675-0678 '
           '0958-095F 09DC-09DD 09DF 0A33 0A36 0A59-0A5B 0A5E 0EB3 0EDC-0EDD '
           '0F0C 2024 2126 213C-213F FB00-FB06 FB13-FB17 FB1D FB20-FB36 '
           'FB38-FB3C FB3E FB40-FB41 FB43-FB44 FB46-FBA3 FBA6-FBAF FBD3-FC5D '
           'FC64-FCF1 FCF5-FD3D FD50-FD8F FD92-FDC7 FDF0-FDF9 FE33 FE35-FE38 '
           'FE50 FE52 FE54-FE57 FE59-FE5C FE5F-FE66 FE68-FE6B FE80-FEFC '
           'FF01-FF0F FF1A-FF63 FF66-FF9F FFE0-FFE2 FFE4-FFE6 FFE8-FFEE '
           '1D6A8-1D7CB')
COMPAT_EXCEPT = R('1D6C1 1D6DB 1D6FB 1D715 1D735 1D74F 1D76F 1D789 1D7A9 1D7C3')
OTHERS = {
    '01A9': '03A3', '0218': '015E', '0219': '015F', '021A': '0162',
    '021B': '0163', '03DB': '03C2', '05F0': '05D5 05D5', '05F1': '05D5 05D9',
    '05F2': '05D9 05D9', '0F08': '0F0B 002E', '0F0D': '0F0B 002E',
    '0F0E': '0F0B 002E', '0F0F': '0F0B 002E', '0F11': '0F0B 002E',
    '0F10': '0F0B', '0F14': '0F0B 002C', '17A3': '17A2', '17A4': '17A2 17B6',
    '17A8': '17A7 1780', '17B2': '17B1', '17D3': '19E0', '2140': '03A3',
    '2206': '0394', '220A': '03B5', '220F': '03A0', '2211': '03A3',
    '221D': '03B1', '226A': '00AB', '226B': '00BB', '27EA': '00AB',
    '27EB': '00BB', '300E': '300C', '300F': '300D', '30FB': '00B7',
    'FB1E': '05BF', 'FB1F': '05D9 05D9 05B7', 'FF65': '00B7', 'FFE3': '00AF',
}


def cps(text):
    return [int(x, 16) for x in text.split()]


def decompose(tool, keys):
    run = subprocess.run([tool], input=''.join('%04X\n' % k for k in keys),
                         capture_output=True, text=True, check=True)
    lines = run.stdout.splitlines()
    version = lines[0]
    out = {}
    for line in lines[1:]:
        cp, nfkc, nfd = line.split('\t')
        out[int(cp, 16)] = (cps(nfkc), cps(nfd))
    return version, out


def main():
    tool, icu_version, out_file = sys.argv[1:]
    table = {}
    group_of = {}

    def put(key, value, group):
        if key in table:
            sys.exit('U+%04X in both %s and %s' % (key, group_of[key], group))
        table[key] = value
        group_of[key] = group

    for k in SPACES:
        put(k, [0x20], 'spaces')
    for k in DELETED:
        put(k, [], 'deleted marks')
    for zero in DIGIT_RANGES:
        for d in range(10):
            if zero + d == 0x09E8:
                continue
            put(zero + d, [0x30 + d], 'script digits')
    for d in range(10):  # Bengali digits: U+09E6.., U+09E8 left out above
        if 0x09E6 + d != 0x09E8:
            put(0x09E6 + d, [0x30 + d], 'script digits')
    for value, keys in PUNCT.items():
        for k in R(keys):
            put(k, [ord(value)], 'punctuation')
    compat = [k for k in COMPAT if k not in COMPAT_EXCEPT]
    version, forms = decompose(tool, CANONICAL + ARABIC_MARK_FORMS + compat)
    for k in CANONICAL:
        put(k, forms[k][1], 'canonical decompositions')
    for k in range(0x10A0, 0x10C6):
        put(k, [0x10D0 + k - 0x10A0], 'georgian')
    for k in range(0x2D00, 0x2D26):
        put(k, [0x10D0 + k - 0x2D00], 'georgian')
    for i, k in enumerate(HALFWIDTH_HANGUL):
        put(k, [0x3164 if i == 0 else 0x3131 + i - 1], 'halfwidth hangul')
    for k in ARABIC_MARK_FORMS:
        marks = [c for c in forms[k][0] if c not in (0x20, 0x640)]
        if 0x651 in marks:
            marks.remove(0x651)
            marks.insert(0, 0x651)
        put(k, marks, 'arabic vowel-mark forms')
    for k in compat:
        put(k, forms[k][0], 'compatibility forms')
    for k, v in OTHERS.items():
        put(int(k, 16), cps(v), 'others')

    if len(table) != EXPECTED_ENTRIES:
        sys.exit('%d entries, expected %d' % (len(table), EXPECTED_ENTRIES))

    def literal(values):
        data = ''.join(chr(c) for c in values).encode('utf-8')
        return '"' + ''.join('\\%03o' % b for b in data) + '"'

    with open(out_file, 'w') as out:
        out.write('// Generated by %s from ICU %s (%s) and fixed lists;\n'
                  '// do not edit. %d entries: {code point, UTF-8 value},'
                  ' sorted.\n' % (GENERATOR, icu_version, version.lstrip('# '),
                                  len(table)))
        for k in sorted(table):
            out.write('{0x%04X, %s},  // %s\n' % (k, literal(table[k]),
                                                  group_of[k]))


if __name__ == '__main__':
    main()
