// Writes the Unicode character data that gen_utf8_tables.py needs as one
// JSON object on standard output.
//
//   node ucd_extract.mjs <node_modules dir holding @unicode/unicode-15.1.0>
//
// Mappings are written as {code point: [code points]} (only the characters
// that map to something else); sets as sorted [first, last] ranges.
import { pathToFileURL } from 'node:url';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const root = path.join(process.argv[2], '@unicode', 'unicode-15.1.0');
const load = async (rel) =>
  (await import(pathToFileURL(path.join(root, rel, 'code-points.mjs')).href)).default;

function mapping(map) {
  const out = {};
  for (const [cp, to] of map) {
    const list = Array.isArray(to) ? to : [to];
    if (list.length === 1 && list[0] === cp) continue;
    out[cp] = list;
  }
  return out;
}

function ranges(codePoints) {
  const sorted = [...codePoints].sort((a, b) => a - b);
  const out = [];
  for (const cp of sorted) {
    const last = out[out.length - 1];
    if (last && last[1] + 1 === cp) last[1] = cp;
    else out.push([cp, cp]);
  }
  return out;
}

const pkg = JSON.parse(readFileSync(path.join(root, 'package.json'), 'utf8'));
const folding = mapping(await load('Case_Folding/C'));
Object.assign(folding, mapping(await load('Case_Folding/F')));

const data = {
  source: `${pkg.name} ${pkg.version}`,
  lower: mapping(await load('Simple_Case_Mapping/Lowercase')),
  upper: mapping(await load('Simple_Case_Mapping/Uppercase')),
  title: mapping(await load('Simple_Case_Mapping/Titlecase')),
  fold: folding,
  narrow: mapping(await load('Decomposition_Mapping/Narrow')),
  wide: mapping(await load('Decomposition_Mapping/Wide')),
  canonical: mapping(await load('Decomposition_Mapping/Canonical')),
  letter: ranges(await load('General_Category/Letter')),
  uppercase_letter: ranges(await load('General_Category/Uppercase_Letter')),
  lowercase_letter: ranges(await load('General_Category/Lowercase_Letter')),
  titlecase_letter: ranges(await load('General_Category/Titlecase_Letter')),
  decimal_number: ranges(await load('General_Category/Decimal_Number')),
  mark: ranges(await load('General_Category/Mark')),
  number: ranges(await load('General_Category/Number')),
  control: ranges(await load('General_Category/Control')),
  format: ranges(await load('General_Category/Format')),
  private_use: ranges(await load('General_Category/Private_Use')),
  white_space: ranges(await load('Binary_Property/White_Space')),
  ideographic: ranges(await load('Binary_Property/Ideographic')),
};
process.stdout.write(JSON.stringify(data));
