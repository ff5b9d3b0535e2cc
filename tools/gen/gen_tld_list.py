#!/usr/bin/env python3
"""Writes the list of top-level domains as a sorted C++ table.

    gen_tld_list.py LIST_FILE PACKAGE_VERSION OUT_FILE

Run tools/gen/gen_tld_list rather than this script.

The labels are the last label of every rule of the list's ICANN section
(wildcard and exception marks removed), lower case, internationalised ones
in their ASCII-compatible "xn--" form, together with "onion"; each once,
sorted by byte value.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_icann_suffix_data import icann_rules, provenance, write_lines  # noqa: E402

GENERATOR = 'tools/gen/gen_tld_list'
# Special-use names that the list leaves out but this table holds.
EXTRA = ('onion',)


def ascii_label(label):
    if label.isascii():
        return label
    return 'xn--' + label.encode('punycode').decode('ascii')


def top_labels(rules):
    labels = set(EXTRA)
    for rule in rules:
        rule = rule.lstrip('!')
        labels.add(ascii_label(rule.split('.')[-1]))
    return sorted(labels)


def main():
    list_file, version, out_file = sys.argv[1:4]
    with open(list_file, encoding='utf-8') as f:
        labels = top_labels(icann_rules(f.read()))
    for expected in ('com', 'arpa', 'de', 'onion', 'xn--p1ai'):
        if expected not in labels:
            sys.exit(f'{list_file}: top-level domain {expected} is missing')
    idn = sum(1 for label in labels if label.startswith('xn--'))
    out = provenance(GENERATOR, version) + [
        '//',
        f'// {len(labels)} top-level domains, {idn} of them internationalised.',
        '#include "webutil/url/tld_list_data.h"',
        '',
        'namespace webutil_url {',
        'namespace internal {',
        '',
        'const char* const kTopLevelDomains[] = {',
    ]
    out += [f'    "{label}",' for label in labels]
    out += [
        '};',
        f'const int kNumTopLevelDomains = {len(labels)};',
        '',
        '}  // namespace internal',
        '}  // namespace webutil_url',
        '',
    ]
    write_lines(out_file, out)


if __name__ == '__main__':
    main()
