#!/usr/bin/env python3
"""Generates the UTF-8 state tables and the rune tables from Unicode data.

    gen_utf8_tables.py UCD_JSON OUT_DIR

UCD_JSON is the output of ucd_extract.mjs; run tools/gen/gen_utf8_tables
rather than this script. The tables are written as C++ sources into OUT_DIR
(util/utf8/unicode). Every table follows the byte-driven state machine format
read by util/utf8/unicode/utf8statetable.cc:

- Rows are numbered; row v starts at entry (v << shift). An entry below the
  exit threshold (240, or 0x8000 in two-byte tables) names the next row; an
  entry at or above it is an exit code.
- Scan tables (shift 8) have full 256-entry rows and check the UTF-8
  structure exactly, so any byte may be walked in any state.
- Conversion and property tables (shift 6) use 64-entry rows for
  continuation bytes: a row entered for a continuation byte is read at
  (v << 6) + 0x80..0xBF. They may only be walked over well-formed text.
- Replacement data of an exit at row offset R and byte c sits k rows further
  on, at R + c + (k << shift) (at R + c + 256 * k in the start rows).
"""

import bisect
import json
import os
import sys

GENERATOR = 'tools/gen/gen_utf8_tables'

# Exit codes (one-byte numbering).
EXIT_ILLEGAL = 240
EXIT_REJECT = 242
EXIT_REPLACE1 = 243
EXIT_REPLACE2 = 244
EXIT_REPLACE3 = 245
EXIT_REPLACE21 = 246
EXIT_REPLACE31 = 247
EXIT_REPLACE32 = 248
EXIT_REPLACE_OFFSET1 = 249
EXIT_REPLACE_OFFSET2 = 250
EXIT_REPLACE1S0 = 251
EXIT_SPECIAL = 252
EXIT_DO_AGAIN = 253


def utf8(cp):
  return chr(cp).encode('utf-8', 'surrogatepass')


def decode(seq):
  """Code point of a byte sequence shaped like UTF-8, or None if ill-formed."""
  try:
    s = bytes(seq).decode('utf-8')
  except UnicodeDecodeError:
    return None
  return ord(s) if len(s) == 1 else None


def cont_range(prefix):
  """Allowed range of the next byte after a lead/prefix in well-formed UTF-8."""
  if len(prefix) == 1:
    lead = prefix[0]
    if lead == 0xE0:
      return 0xA0, 0xBF
    if lead == 0xED:
      return 0x80, 0x9F
    if lead == 0xF0:
      return 0x90, 0xBF
    if lead == 0xF4:
      return 0x80, 0x8F
  return 0x80, 0xBF


def seq_length(lead):
  if lead < 0x80:
    return 1
  if 0xC2 <= lead <= 0xDF:
    return 2
  if 0xE0 <= lead <= 0xEF:
    return 3
  if 0xF0 <= lead <= 0xF4:
    return 4
  return 0


def cp_span(prefix, total):
  """First and last code point (by bits) of sequences starting with prefix."""
  lo = list(prefix) + [0x80] * (total - len(prefix))
  hi = list(prefix) + [0xBF] * (total - len(prefix))

  def bits(seq):
    lead = seq[0]
    v = lead & (0x7F >> total) if total > 1 else lead
    for b in seq[1:]:
      v = (v << 6) | (b & 0x3F)
    return v

  return bits(lo), bits(hi)


def legal_span(prefix, total, lo_cp, hi_cp):
  """Whether every sequence under prefix decodes (no overlong form,
  surrogate or value above U+10FFFF)."""
  if prefix[0] in (0xC0, 0xC1) or prefix[0] >= 0xF5:
    return False
  min_cp = {1: 0, 2: 0x80, 3: 0x800, 4: 0x10000}[total]
  return lo_cp >= min_cp and hi_cp <= 0x10FFFF and not (lo_cp <= 0xDFFF and hi_cp >= 0xD800)


class Row:
  __slots__ = ('rid', 'cols', 'number')

  def __init__(self, rid, cols):
    self.rid = rid
    self.cols = cols  # list of (entry, data) where entry is int or Row
    self.number = None


class Machine:
  """Builds one state table from a per-character action.

  action(cp) returns None for "leave alone", or a final entry (value, data)
  where data maps k (rows further on) to a byte value.
  """

  def __init__(self, name, shift, width, action, action_cps, exact,
               counting_rows=1, start_stride=None, prop=False, has_action=None,
               illegal_final=(0, ())):
    self.name = name
    # has_action(lo, hi): whether some code point in lo..hi has an action;
    # by default looked up in action_cps.
    self.has_action_fn = has_action
    # Final entry of a sequence shaped like UTF-8 that decodes to nothing
    # (overlong, surrogate, above U+10FFFF) in property tables.
    self.illegal_final = illegal_final
    self.prop = prop
    self.shift = shift
    self.width = width
    self.action = action
    self.action_cps = sorted(action_cps) if has_action is None else []
    self.exact = exact
    self.rows = []
    self.index = {}
    self.default_rows = {}
    self.counting_rows = counting_rows
    self.start_stride = start_stride or (256 >> shift if shift == 8 else 8)
    self.exit_base = 240 if width == 1 else 0x8000

  def exit(self, code):
    return code if self.width == 1 else 0x8000 + code - 240

  def final(self, cp):
    a = self.action(cp)
    if a is None:
      return (0, ())
    value, data = a
    return (value, tuple(sorted(data.items())))

  def intern(self, cols):
    key = tuple((('r', e.rid) if isinstance(e, Row) else ('v', e), d) for e, d in cols)
    row = self.index.get(key)
    if row is None:
      row = Row(len(self.rows), cols)
      self.index[key] = row
      self.rows.append(row)
    return row

  def has_action(self, lo, hi):
    if self.has_action_fn is not None:
      return self.has_action_fn(lo, hi)
    i = bisect.bisect_left(self.action_cps, lo)
    return i < len(self.action_cps) and self.action_cps[i] <= hi

  def row_for(self, prefix, total):
    """The row entered after the bytes of prefix of a total-byte sequence."""
    remaining = total - len(prefix)
    lo_cp, hi_cp = cp_span(prefix, total)
    lo, hi = cont_range(prefix)
    plain = (lo, hi) == (0x80, 0xBF) and not self.has_action(lo_cp, hi_cp)
    if self.illegal_final != (0, ()) and not legal_span(prefix, total, lo_cp, hi_cp):
      plain = False
    if plain and remaining in self.default_rows:
      return self.default_rows[remaining]
    cols = []
    byte_range = range(0x80, 0xC0) if self.shift == 6 else range(256)
    for b in byte_range:
      if not 0x80 <= b <= 0xBF or (self.exact and not lo <= b <= hi):
        cols.append((self.exit(EXIT_ILLEGAL), ()))
        continue
      if remaining == 1:
        cp = decode(list(prefix) + [b])
        cols.append(self.final(cp) if cp is not None else self.illegal_final)
      else:
        cols.append((self.row_for(list(prefix) + [b], total), ()))
    row = self.intern(cols)
    if plain:
      self.default_rows[remaining] = row
    return row

  def start_cols(self, counting_index):
    """Entries of one start row, by byte."""
    cols = []
    last = counting_index == self.counting_rows - 1
    for b in range(256):
      n = seq_length(b)
      if n == 1:
        value, data = self.final(b)
        if value == 0 and self.counting_rows > 1:
          value = (self.exit(EXIT_DO_AGAIN) if last
                   else (counting_index + 1) * self.start_stride)
        cols.append((value, data))
      elif n == 0 and self.prop and b in (0xC0, 0xC1, 0xF5, 0xF6, 0xF7):
        # Property lookups follow any lead of the right shape; give the
        # out-of-range ones a row of zeros rather than an exit.
        cols.append((self.row_for([b], 2 if b < 0xE0 else 4), ()))
      elif n == 0:
        cols.append((0 if self.prop else self.exit(EXIT_ILLEGAL), ()))
      else:
        cols.append((self.row_for([b], n), ()))
    return cols

  def build(self, start_region):
    self.start = [self.start_cols(i) for i in range(self.counting_rows)]
    self.start_region = start_region
    if self.shift == 8:
      self._layout_full()
    else:
      self._layout_packed()

  def _entry(self, e):
    return e.number if isinstance(e, Row) else e

  def _layout_full(self):
    # One 256-entry row per state: start rows first, then the rest.
    n = self.counting_rows
    for i, row in enumerate(self.rows):
      row.number = n + i
    limit = 240 if self.width == 1 else 0x8000
    assert n + len(self.rows) <= limit, self.name
    cells = []
    for cols in self.start:
      cells.extend(self._entry(e) for e, _ in cols)
    for row in self.rows:
      assert all(not d for _, d in row.cols), self.name
      cells.extend(self._entry(e) for e, _ in row.cols)
    self.cells = cells
    assert self.start_region == 256 * n

  def _layout_packed(self):
    cells = {}
    reserved = object()

    def fits(needs):
      for i, v in needs:
        have = cells.get(i)
        if have is not None and (have is reserved or have != v):
          return False
      return True

    # Start rows sit at fixed places; their data lies 256 * k further on.
    start_needs = []
    for r, cols in enumerate(self.start):
      base = r * self.start_stride << self.shift
      for b, (_, data) in enumerate(cols):
        cells[base + b] = reserved
        for k, v in data:
          start_needs.append((base + b + 256 * k, v))
    assert fits(start_needs), self.name
    for i, v in start_needs:
      cells[i] = v

    limit = 240 if self.width == 1 else 0x8000
    first = -(-self.start_region >> self.shift)
    top = 0
    for row in self.rows:  # children were made before their parents
      needs = []
      for j, (e, data) in enumerate(row.cols):
        col = 0x80 + j
        needs.append((col, self._entry(e)))
        for k, v in data:
          needs.append((col + (k << self.shift), v))
      v = first
      while not fits([(i + (v << self.shift), x) for i, x in needs]):
        v += 1
      assert v < limit, '%s: out of row numbers' % self.name
      row.number = v
      top = max(top, v)
      for i, x in needs:
        cells[i + (v << self.shift)] = x

    for r, cols in enumerate(self.start):
      base = r * self.start_stride << self.shift
      for b, (e, _) in enumerate(cols):
        cells[base + b] = self._entry(e)
    # Pad so that every look-up stays inside the table, even when ill-formed
    # text leads a walk to take a data byte for a row: any value below the
    # exit threshold may name a row, read at a byte and up to 3 rows further.
    values = [x for x in cells.values() if x is not reserved and x < self.exit_base]
    size = max(max(cells) + 1, (max(values + [top]) << self.shift) + 256 + (3 << self.shift))
    self.cells = [cells.get(i, 0) for i in range(size)]


class Remaps:
  """Remap entries (delete, add, offset) and the replacement text they share."""

  def __init__(self):
    self.entries = []
    self.text = bytearray()
    self.index = {}

  def add(self, delete, text, markup=None):
    key = (delete, text, markup)
    if key in self.index:
      return self.index[key]
    i = len(self.entries)
    self.entries.append((delete, len(text) | (0x80 if markup is not None else 0),
                         self._text(text)))
    if markup is not None:
      self.entries.append((0, len(markup), self._text(markup)))
    self.index[key] = i
    return i

  def _text(self, t):
    pos = self.text.find(t) if t else 0
    if pos < 0:
      pos = len(self.text)
      self.text += t
    return pos


def conversion_action(remaps, mapping, markup=None, special=()):
  """Final entries of a conversion table: mapping[cp] is the replacement text."""
  markup = markup or {}

  def remap(cp, src, dst):
    i = remaps.add(len(src), dst, markup.get(cp))
    code = EXIT_SPECIAL if cp in special else EXIT_REPLACE_OFFSET1
    if i < 256:
      return code, {1: i}
    assert cp not in special
    return EXIT_REPLACE_OFFSET2, {1: i & 0xFF, 2: i >> 8}

  def action(cp):
    dst = mapping.get(cp)
    if dst is None:
      return None
    src = utf8(cp)
    if cp in markup or cp in special:
      return remap(cp, src, dst)
    ls, lt = len(src), len(dst)
    if ls == 1:
      return (EXIT_REPLACE1S0, {1: dst[0]}) if lt == 1 else remap(cp, src, dst)
    if ls == lt:
      first = next(i for i in range(ls) if src[i] != dst[i])
      k = ls - first
      if k <= 3:
        return EXIT_REPLACE1 + k - 1, {j: dst[ls - j] for j in range(1, k + 1)}
      return remap(cp, src, dst)
    if ls == 2 and lt == 1:
      return EXIT_REPLACE21, {1: dst[0]}
    if ls == 3 and lt == 1:
      return EXIT_REPLACE31, {1: dst[0]}
    if ls == 3 and lt == 2:
      return EXIT_REPLACE32, {2: dst[0], 1: dst[1]}
    return remap(cp, src, dst)

  return action


def text_of(cps):
  return b''.join(utf8(c) for c in cps)


class Ucd:

  def __init__(self, path):
    with open(path) as f:
      d = json.load(f)
    self.source = d['source']
    m = lambda name: {int(k): v for k, v in d[name].items()}
    self.lower, self.upper, self.title = m('lower'), m('upper'), m('title')
    self.fold, self.narrow, self.wide = m('fold'), m('narrow'), m('wide')
    self.canonical = m('canonical')
    self.sets = {k: [tuple(r) for r in d[k]] for k in (
        'letter', 'uppercase_letter', 'lowercase_letter', 'titlecase_letter',
        'decimal_number', 'white_space', 'ideographic', 'mark', 'number',
        'control', 'format', 'private_use')}


def fullwidth_alnum():
  return {cp: [cp - 0xFEE0] for cp in list(range(0xFF10, 0xFF1A)) +
          list(range(0xFF21, 0xFF3B)) + list(range(0xFF41, 0xFF5B))}


def halfwidth_kana(ucd):
  """U+FF65..U+FF9F to their full-width forms."""
  return {cp: ucd.narrow[cp] for cp in range(0xFF65, 0xFFA0) if cp in ucd.narrow}


# Half-width kana that take the voiced sound mark (U, KA..KO, SA..SO, TA..TO,
# HA..HO); the replace walk composes them with a following U+FF9E or U+FF9F.
VOICEABLE = ({0xFF73} | set(range(0xFF76, 0xFF85)) | set(range(0xFF8A, 0xFF8F)))


def katakana_to_halfwidth(ucd):
  to_half = {}
  for half, full in ucd.narrow.items():
    if len(full) == 1 and 0x3000 <= full[0] <= 0x30FF:
      to_half[full[0]] = half
  out = {}
  for cp in range(0x30A1, 0x30FD):
    if cp in to_half:
      out[cp] = [to_half[cp]]
      continue
    d = ucd.canonical.get(cp)
    if d and len(d) == 2 and d[0] in to_half and d[1] in (0x3099, 0x309A):
      out[cp] = [to_half[d[0]], 0xFF9E if d[1] == 0x3099 else 0xFF9F]
  for cp in (0x3001, 0x3002, 0x300C, 0x300D, 0x3099, 0x309A):
    out[cp] = [to_half[cp]]
  out[0x300E], out[0x300F] = [0xFF62], [0xFF63]
  out[0x309B], out[0x309C] = [0xFF9E], [0xFF9F]
  return out


def simple(mapping):
  return {cp: to for cp, to in mapping.items() if len(to) == 1}


class TableSpec:

  def __init__(self, name, kind, mapping, start_region, losub, hiadd,
               counting_rows=1, markup=None, special=(), fast_name=None):
    self.name = name
    self.kind = kind  # 'cvt' or 'scan'
    self.mapping = mapping  # cp -> [cps]
    self.start_region = start_region
    self.losub = losub
    self.hiadd = hiadd
    self.counting_rows = counting_rows
    self.markup = markup
    self.special = special
    self.fast_name = fast_name or name + '_fast'


def build_conversion(spec):
  remaps = Remaps()
  mapping = {cp: text_of(to) for cp, to in spec.mapping.items()}
  mapping = {cp: t for cp, t in mapping.items() if t != utf8(cp)}
  action = conversion_action(remaps, mapping, spec.markup, spec.special)
  m = Machine(spec.name, 6, 1, action, mapping.keys(), exact=False,
              counting_rows=spec.counting_rows, start_stride=8)
  m.build(spec.start_region)
  m.remaps = remaps
  m.expansion = 12
  # Bytes that, in the start row, do not lead straight back to a start row.
  m.fast = [1 if b >= 0x80 or b in mapping else 0 for b in range(256)]
  return m


def build_scan(spec, reject_cps):
  reject = set(reject_cps)
  action = lambda cp: (EXIT_REJECT, {}) if cp in reject else None
  m = Machine(spec.name, 8, 1, action, reject, exact=True,
              counting_rows=spec.counting_rows, start_stride=1)
  m.build(spec.start_region)
  m.remaps = Remaps()
  m.expansion = 0
  m.fast = [1 if b >= 0x80 or b in reject else 0 for b in range(256)]
  return m


def interchange_rejects():
  out = [cp for cp in range(0x80) if not (cp in (9, 10, 12, 13) or 0x20 <= cp <= 0x7E)]
  out += list(range(0x80, 0xA0)) + list(range(0xFDD0, 0xFDF0))
  out += [(p << 16) | low for p in range(17) for low in (0xFFFE, 0xFFFF)]
  return out


# ---------------------------------------------------------------- emitting

def c_array(ctype, name, values, static=False, per_line=24):
  lines = []
  for i in range(0, len(values), per_line):
    lines.append('    ' + ', '.join(str(v) for v in values[i:i + per_line]) + ',')
  body = '\n'.join(lines) if lines else '    0,'
  prefix = 'static ' if static else ''
  return '%sconst %s %s[%d] = {\n%s\n};\n' % (prefix, ctype, name,
                                             max(len(values), 1), body)


def emit_machine(m, spec, fast_name=None):
  fast_name = fast_name or spec.fast_name
  etype = 'uint8_t' if m.width == 1 else 'uint16_t'
  obj = 'UTF8StateMachineObj' if m.width == 1 else 'UTF8StateMachineObj_2'
  out = ['// %s: %d entries, start region %d, row shift %d.\n' %
         (spec.name, len(m.cells), m.start_region, m.shift)]
  out.append(c_array(etype, spec.name, m.cells))
  remap_values = [] if m.remaps.entries else ['{0, 0, 0}']
  remap_values += ['{%d, %d, %d}' % e for e in m.remaps.entries]
  out.append('const RemapEntry %s_remap_base[%d] = {\n%s\n};\n' % (
      spec.name, len(remap_values),
      '\n'.join('    %s,' % v for v in remap_values)))
  out.append(c_array('uint8_t', spec.name + '_remap_string',
                     list(m.remaps.text) or [0]))
  out.append(c_array('uint8_t', fast_name, m.fast))
  word = lambda b: '0x%08X' % (b * 0x01010101)
  out.append('const %s %s_obj = {\n    0, %d, %d, %d, %d, %d, %s, %s,\n'
             '    %s, %s_remap_base, %s_remap_string, %s,\n};\n' % (
                 obj, spec.name, m.start_region, len(m.cells), m.expansion,
                 m.shift, m.width, word(spec.losub), word(spec.hiadd),
                 spec.name, spec.name, spec.name, fast_name))
  return '\n'.join(out)


def header(ucd, what):
  return ('// Generated by %s from Unicode 15.1.0 character data (npm package\n'
          '// %s). Do not edit; run the generator instead.\n'
          '//\n// %s\n\n' % (GENERATOR, ucd.source, what))


def write(out_dir, name, text):
  with open(os.path.join(out_dir, name), 'w') as f:
    f.write(text)


def byte_table(name, values):
  return c_array('uint8_t', name, values)


def gen_interchange(ucd, out_dir):
  spec = TableSpec('utf8acceptinterchange', 'scan', None, 1024, 0x20, 0x01,
                   counting_rows=4, fast_name='utf8acceptinterchange7bit_fast')
  m = build_scan(spec, interchange_rejects())
  # The fast table flags every byte that is not 7-bit interchange valid.
  m.fast = [0 if b in (9, 10, 12, 13) or 0x20 <= b <= 0x7E else 1 for b in range(256)]
  latin1 = [1 if b in (9, 10, 12, 13) or 0x20 <= b <= 0x7E or b >= 0xA0 else 0
            for b in range(256)]
  text = header(ucd, 'Interchange-valid UTF-8 and Latin-1.')
  text += '#include "util/utf8/unicode/unilib_tables.h"\n\n'
  text += byte_table('kValidLatin1Tbl', latin1) + '\n'
  text += emit_machine(m, spec)
  write(out_dir, 'unilib_interchange_tables.cc', text)


def case_specs(ucd):
  lower = simple(ucd.lower)
  lowerorig = dict(lower)
  lowerorig.update({cp: [ord(chr(to[0]).lower())] for cp, to in fullwidth_alnum().items()})
  lowerorigja = dict(lowerorig)
  lowerorigja.update(halfwidth_kana(ucd))
  return [
      TableSpec('utf8cvtlower', 'cvt', lower, 1856, 0x5B, 0x00, counting_rows=4),
      TableSpec('utf8cvtlowerorig', 'cvt', lowerorig, 1856, 0x5B, 0x00, counting_rows=4),
      TableSpec('utf8cvtlowerorigja', 'cvt', lowerorigja, 1856, 0x5B, 0x00,
                counting_rows=4, special=VOICEABLE),
      TableSpec('utf8cvtupper', 'cvt', simple(ucd.upper), 320, 0x20, 0x1F),
      TableSpec('utf8cvttitle', 'cvt', simple(ucd.title), 320, 0x20, 0x1F),
      TableSpec('utf8cvtfolded', 'cvt', ucd.fold, 1856, 0x5B, 0x00, counting_rows=4),
  ]


def gen_case(ucd, out_dir):
  text = header(ucd, 'Case conversion: simple lower, upper and title case '
                'mappings and full case folding.')
  text += '#include "util/utf8/unicode/unilib_tables.h"\n\n'
  to_lower = [ord(chr(b).lower()) if 0x41 <= b <= 0x5A else b for b in range(128)]
  changed = [1 if 0x41 <= b <= 0x5A else 0 for b in range(128)]
  text += byte_table('AsciiToLowerTbl', to_lower) + '\n'
  text += byte_table('AsciiChangedTbl', changed) + '\n'
  for spec in case_specs(ucd):
    text += emit_machine(build_conversion(spec), spec) + '\n'
  write(out_dir, 'unilib_case_tables.cc', text.rstrip('\n') + '\n')


def gen_width(ucd, out_dir):
  fw = dict(ucd.wide)
  markup = {0xFF02: b'&quot;', 0xFF06: b'&amp;', 0xFF07: b'&apos;',
            0xFF1C: b'&lt;', 0xFF1E: b'&gt;'}
  fw_an = fullwidth_alnum()
  hwk = katakana_to_halfwidth(ucd)
  text = header(ucd, 'Full-width to half-width forms and half-width katakana.')
  text += '#include "util/utf8/unicode/unilib_tables.h"\n\n'
  for name, mapping, mk, start in (('fw', fw, markup, 832), ('fw_an', fw_an, None, 832),
                                   ('hwk', hwk, None, 832)):
    spec = TableSpec('utf8cvt' + name, 'cvt', mapping, start, 0x20, 0x00, markup=mk)
    text += emit_machine(build_conversion(spec), spec) + '\n'
    scan_name = {'fw': 'utf8scannotfw', 'fw_an': 'utf8scannotfw_an',
                 'hwk': 'utf8scannothwk'}[name]
    scan = TableSpec(scan_name, 'scan', None, 256, 0x20, 0x00)
    changed = [cp for cp, to in mapping.items() if text_of(to) != utf8(cp)]
    text += emit_machine(build_scan(scan, changed), scan) + '\n'
  write(out_dir, 'unilib_width_tables.cc', text.rstrip('\n') + '\n')


# ------------------------------------------------------------- rune tables

def expand(ranges):
  out = set()
  for a, b in ranges:
    out.update(range(a, b + 1))
  return out


def partition(points, delta=None):
  """Splits sorted points (with equal deltas in runs) into ranges,
  alternating ranges and singles whose spans hold no other point."""
  pts = sorted(points)
  present = set(pts)
  d = delta or (lambda cp: 0)
  ranges, alternating, singles = [], [], []
  i = 0
  while i < len(pts):
    cp = pts[i]
    j = cp
    while j + 1 in present and d(j + 1) == d(cp):
      j += 1
    if j > cp:
      ranges.append((cp, j, d(cp)))
      i = bisect.bisect_right(pts, j)
      continue
    j = cp
    while j + 2 in present and j + 1 not in present and d(j + 2) == d(cp):
      j += 2
    if j > cp:
      alternating.append((cp, j, d(cp)))
      i = bisect.bisect_right(pts, j)
      continue
    singles.append((cp, d(cp)))
    i += 1
  return ranges, alternating, singles


def gen_runes(ucd, out_dir):
  text = header(ucd, 'Character classes and simple case mappings of runes.')
  text += '#include "util/utf8/unicode/rune_tables.h"\n\nnamespace utf8_rune_internal {\n\n'
  classes = (('alpha', 'letter'), ('digit', 'decimal_number'), ('space', 'white_space'),
             ('ideographic', 'ideographic'), ('upper', 'uppercase_letter'),
             ('lower', 'lowercase_letter'), ('title', 'titlecase_letter'))
  for name, key in classes:
    r, a, s = partition(expand(ucd.sets[key]))
    text += emit_rune_tables('k%sTable' % name.capitalize(), r, a, s, with_delta=False)
  for name, mapping in (('toupper', ucd.upper), ('tolower', ucd.lower),
                        ('totitle', ucd.title)):
    m = {cp: to[0] - cp for cp, to in simple(mapping).items()}
    r, a, s = partition(m.keys(), lambda cp: m[cp])
    text += emit_rune_tables('k%sTable' % name.capitalize(), r, a, s, with_delta=True)
  text += '}  // namespace utf8_rune_internal\n'
  write(out_dir, 'rune_tables.cc', text)


def emit_rune_tables(name, ranges, alternating, singles, with_delta):
  out = []
  for suffix, items in (('ranges', ranges), ('alternating', alternating)):
    vals = ['{0x%04X, 0x%04X, %d}' % (a, b, d if with_delta else 0) for a, b, d in items]
    out.append('static const RuneSpan %s_%s[] = {\n%s\n};\n' % (
        name, suffix, '\n'.join('    %s,' % v for v in vals) or '    {0, -1, 0},'))
  vals = ['{0x%04X, %d}' % (c, d if with_delta else 0) for c, d in singles]
  out.append('static const RuneSingle %s_singles[] = {\n%s\n};\n' % (
      name, '\n'.join('    %s,' % v for v in vals) or '    {-1, 0},'))
  out.append('const RuneTable %s = {%s_ranges, %d, %s_alternating, %d, %s_singles, %d};\n\n' % (
      name, name, len(ranges), name, len(alternating), name, len(singles)))
  return '\n'.join(out)


# ------------------------------------------------------ character classes

class RangeSet:
  """A set of code points as sorted, disjoint, non-adjacent ranges."""

  def __init__(self, points):
    self.ranges = []
    for cp in sorted(points):
      if self.ranges and self.ranges[-1][1] + 1 == cp:
        self.ranges[-1][1] = cp
      elif not self.ranges or self.ranges[-1][1] < cp:
        self.ranges.append([cp, cp])
    self.firsts = [a for a, _ in self.ranges]
    self.size = sum(b - a + 1 for a, b in self.ranges)

  def _at(self, cp):
    i = bisect.bisect_right(self.firsts, cp) - 1
    return self.ranges[i] if i >= 0 and cp <= self.ranges[i][1] else None

  def __contains__(self, cp):
    return self._at(cp) is not None

  def any_in(self, lo, hi):
    i = bisect.bisect_right(self.firsts, hi) - 1
    return i >= 0 and self.ranges[i][1] >= lo

  def all_in(self, lo, hi):
    r = self._at(lo)
    return r is not None and r[1] >= hi


def span_set(spans):
  out = set()
  for a, b in spans:
    out.update(range(a, b + 1))
  return out


# The CJK classes as the engine defines them (not derived from a property).
CHINESE = [(0x3005, 0x3005), (0x3007, 0x3007), (0x3021, 0x302D), (0x3038, 0x303B),
           (0x3105, 0x312F), (0x31A0, 0x31BF), (0x3400, 0x4DBF), (0x4E00, 0x9FFF),
           (0xF900, 0xFA6D), (0xFA70, 0xFAD9), (0x16FE3, 0x16FE3), (0x16FF0, 0x16FF1),
           (0x20000, 0x2A6DF), (0x2A700, 0x2B739), (0x2B740, 0x2B81D), (0x2B820, 0x2CEA1),
           (0x2CEB0, 0x2EBE0), (0x2EBF0, 0x2EE5D), (0x2F800, 0x2FA1D), (0x30000, 0x3134A),
           (0x31350, 0x323AF)]
JAPANESE = [(0x3005, 0x3006), (0x3031, 0x3035), (0x303C, 0x303C), (0x3041, 0x3096),
            (0x3099, 0x30FA), (0x30FC, 0x30FF), (0x31F0, 0x31FF), (0xFF66, 0xFF9F),
            (0x1AFF0, 0x1AFF3), (0x1AFF5, 0x1AFFB), (0x1AFFD, 0x1AFFE), (0x1B000, 0x1B122),
            (0x1B132, 0x1B132), (0x1B150, 0x1B152), (0x1B155, 0x1B155), (0x1B164, 0x1B167)]
KOREAN = [(0x1100, 0x11FF), (0x302E, 0x302F), (0x3131, 0x318E), (0xA960, 0xA97C),
          (0xAC00, 0xD7A3), (0xD7B0, 0xD7C6), (0xD7CB, 0xD7FB), (0xFFA0, 0xFFBE),
          (0xFFC2, 0xFFC7), (0xFFCA, 0xFFCF), (0xFFD2, 0xFFD7), (0xFFDA, 0xFFDC)]
LETTER_EXTRA = [0x2B, 0x5F, 0x200C, 0x200D, 0x309B, 0x309C, 0x30A0, 0x32FF, 0xFF06,
                0xFF0B, 0xFF3F, 0x1F19B, 0x1F19E, 0x1F19F, 0x1F1A5, 0x1F23B]
PHRASE_DELIMITER = [0x22, 0x2BA, 0x30E, 0x201C, 0x201D, 0x201E, 0x201F, 0x2033,
                    0x275D, 0x275E, 0x301D, 0x301E, 0x301F, 0xFF02]


def noncharacters():
  return set(range(0xFDD0, 0xFDF0)) | {(p << 16) | low for p in range(17)
                                         for low in (0xFFFE, 0xFFFF)}


def class_sets(ucd):
  """name -> (members, expected size, tables): p property, s scan, n scan-not."""
  ws = expand(ucd.sets['white_space'])
  horiz = ws - {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029}
  look = (ws | expand(ucd.sets['control']) | expand(ucd.sets['format']) |
          expand(ucd.sets['private_use']) | set(range(0xD800, 0xE000)) | noncharacters())
  chinese, japanese, korean = span_set(CHINESE), span_set(JAPANESE), span_set(KOREAN)
  letter = (expand(ucd.sets['letter']) | expand(ucd.sets['mark']) |
            expand(ucd.sets['number']) | set(LETTER_EXTRA))
  return [
      ('whitespace', ws, 25, 'psn'),
      ('horizwhitespace', horiz, 18, 'psn'),
      ('whitespacelook', look, None, 's'),
      ('phrasedelimiter', set(PHRASE_DELIMITER), 14, 'p'),
      ('chineseletter', chinese, 98779, 'psn'),
      ('japaneseletter', japanese, 583, 'psn'),
      ('koreanletter', korean, 11677, 'psn'),
      ('cjkletter', chinese | japanese | korean, 111038, 'psn'),
      ('koreansyllable', span_set([(0xAC00, 0xD7A3)]), 11172, 'psn'),
      ('thailetter', span_set([(0x0E01, 0x0E3A), (0x0E40, 0x0E4E)]), 73, 'ps'),
      ('letter', letter, 141023, 'PSN'),
      ('upper', expand(ucd.sets['uppercase_letter']), 1831, 'ps'),
      ('lower', expand(ucd.sets['lowercase_letter']), 2233, 'ps'),
      ('title', expand(ucd.sets['titlecase_letter']), 31, 'ps'),
  ]


def ascii_run(keep):
  """Fast-skip bounds (L, H) for the longest run [L, 0x80 - H) of ASCII bytes
  that keep a scan going (an empty run, L = 0x80, when there is none)."""
  best = (0x80, 0x80)
  start = None
  for b in range(0x81):
    if b < 0x80 and keep(b):
      start = b if start is None else start
      continue
    if start is not None and b - start > best[1] - best[0]:
      best = (start, b)
    start = None
  return best[0], 0x80 - best[1]


def build_class_property(name, members, width):
  """Property table: 1 for a member, else 0. Row shift 6."""
  rs = RangeSet(members)
  action = lambda cp: (1, {}) if cp in rs else None
  m = Machine(name, 6, width, action, (), exact=False, start_stride=8, prop=True,
              has_action=rs.any_in)
  m.build(256)
  m.remaps, m.expansion, m.fast = Remaps(), 0, [0] * 256
  return m


def build_class_scan_two_byte(name, members, stop_members):
  """Two-byte scan table for UTF8GenericScanTwoByte: 1 for a character that
  stops the scan (a member, or a non-member) and for ill-formed sequences."""
  rs = RangeSet(members)
  if stop_members:
    action = lambda cp: (1, {}) if cp in rs else None
    has = rs.any_in
  else:
    action = lambda cp: None if cp in rs else (1, {})
    has = lambda lo, hi: not rs.all_in(lo, hi)
  m = Machine(name, 6, 2, action, (), exact=False, start_stride=8, prop=True,
              has_action=has, illegal_final=(1, ()))
  m.build(256)
  m.remaps, m.expansion, m.fast = Remaps(), 0, [0] * 256
  return m


def build_class_scan(name, members, stop_members):
  """One-byte scan table (row shift 8, exact structure): rejects members
  (scan-not) or non-members (scan)."""
  rs = RangeSet(members)
  if stop_members:
    stops = lambda cp: cp in rs
    has = rs.any_in
  else:
    stops = lambda cp: cp not in rs
    has = lambda lo, hi: not rs.all_in(lo, hi)
  action = lambda cp: (EXIT_REJECT, {}) if stops(cp) else None
  keep = lambda b: not stops(b)
  counting = 4 if any(keep(b) for b in range(0x80)) else 1
  m = Machine(name, 8, 1, action, (), exact=True, counting_rows=counting,
              start_stride=1, has_action=has)
  m.build(256 * counting)
  m.remaps, m.expansion = Remaps(), 0
  m.fast = [0 if b < 0x80 and keep(b) else 1 for b in range(256)]
  m.bounds = ascii_run(keep)
  return m


def gen_props(ucd, out_dir):
  text = header(ucd, 'Character classes: for each class a property table (1 for a '
                'member) and scan tables\n// that stop at the first non-member '
                '(scan) or member (scan-not).')
  text += '#include "util/utf8/unicode/unicodeprops_tables.h"\n\n'
  for name, members, size, tables in class_sets(ucd):
    if size is not None:
      assert len(members) == size, (name, len(members), size)
    for kind in tables:
      if kind == 'p':
        tname = 'utf8prop_' + name
        m = build_class_property(tname, members, 1)
        bounds = (0x20, 0x00)
      elif kind == 'P':
        tname = 'utf8prop_' + name
        m = build_class_property(tname, members, 2)
        bounds = (0x20, 0x00)
      elif kind in 'sn':
        tname = ('utf8scan_' if kind == 's' else 'utf8scannot_') + name
        m = build_class_scan(tname, members, stop_members=kind == 'n')
        bounds = m.bounds
      else:
        tname = ('utf8scan_' if kind == 'S' else 'utf8scannot_') + name
        m = build_class_scan_two_byte(tname, members, stop_members=kind == 'N')
        bounds = (0x20, 0x00)
      spec = TableSpec(tname, 'class', None, m.start_region, bounds[0], bounds[1])
      text += emit_machine(m, spec) + '\n'
  write(out_dir, 'unicodeprops_tables.cc', text.rstrip('\n') + '\n')


# ------------------------------------------------------ test-only tables

def gen_test_tables(ucd, out_dir):
  """Small tables in the other entry forms, for the walk tests."""
  text = header(ucd, 'Test tables: a two-byte conversion table (simple upper '
                'case), and one- and two-byte property tables\n// (1 for Lu, 2 for Ll).')
  text += '#include "util/utf8/unicode/utf8statetable_test_tables.h"\n\n'
  upper = {cp: text_of(to) for cp, to in simple(ucd.upper).items()}
  remaps = Remaps()
  action = conversion_action(remaps, upper)

  def action2(cp):
    a = action(cp)
    if a is None:
      return None
    value, data = a
    return (0x8000 + value - 240, data)

  spec = TableSpec('utf8_test_upper_2', 'cvt', None, 320, 0x20, 0x1F)
  m = Machine(spec.name, 6, 2, action2, upper.keys(), exact=False)
  m.build(320)
  m.remaps, m.expansion = remaps, 12
  m.fast = [1 if b >= 0x61 else 0 for b in range(256)]
  text += emit_machine(m, spec) + '\n'

  lu = expand(ucd.sets['uppercase_letter'])
  ll = expand(ucd.sets['lowercase_letter'])
  prop = lambda cp: (1, {}) if cp in lu else (2, {}) if cp in ll else None
  for name, width in (('utf8_test_case_property', 1), ('utf8_test_case_property_2', 2)):
    spec = TableSpec(name, 'prop', None, 256, 0x20, 0x00)
    m = Machine(name, 6, width, prop, lu | ll, exact=False, start_stride=8, prop=True)
    m.build(256)
    m.remaps, m.expansion = Remaps(), 0
    m.fast = [0] * 256
    text += emit_machine(m, spec) + '\n'
  write(out_dir, 'utf8statetable_test_tables.cc', text.rstrip('\n') + '\n')


def main():
  ucd = Ucd(sys.argv[1])
  out_dir = sys.argv[2]
  gen_interchange(ucd, out_dir)
  gen_case(ucd, out_dir)
  gen_width(ucd, out_dir)
  gen_runes(ucd, out_dir)
  gen_test_tables(ucd, out_dir)
  gen_props(ucd, out_dir)


if __name__ == '__main__':
  main()
