/*
 * Holds the fixed data behind language tag canonicalisation as separated text and small arrays,
 * with functions that turn the text into hash containers or answer a single lookup. The set and
 * map builders return views into the text they are given, so that text has to outlive the
 * container; the constants here live as long as the program. Language subtags are tested against a
 * generated bitset rather than a list. A legacy keyword goes through FindBcp47Keyword to one row,
 * whose type and alias arrays then say which values are kept and which are renamed.
 */
#include <algorithm>
#include <vector>

#include "absl/strings/str_split.h"
#include "i18n/identifiers/internal/language_tag_data.h"

namespace i18n_identifiers {
namespace internal {

// The comma and the space are both separators for CreateSetFromString, so an entry can contain
// neither. The "x-" prefix belongs to the entry, and a lookup has to include it.
const char kPseudoLanguages[] = "x-bork, x-elmer, x-hacker, x-klingon, x-piglatin, x-pirate";

// Pairs of a whole tag and its replacement. A replacement can itself be a key of another table:
// xx-klingon gives x-klingon, which kDeprecatedLanguages turns into tlh, and zh-guoyu gives cmn,
// which that table turns into zh. Each line but the last ends in a separator, because adjacent
// literals are joined with nothing between them and two entries would otherwise fuse.
const char kGrandfatheredTags[] =
    "art-lojban:jbo, cel-gaulish:xtg, en-gb-oed:en-gb, i-ami:ami, i-bnn:bnn, i-default:en, "
    "i-enochian:und, i-hak:hak, i-klingon:tlh, i-lux:lb, i-navajo:nv, i-mingo:see, "
    "i-pwn:pwn, i-tao:tao, i-tay:tay, i-tsu:tsu, no-bok:nb, no-nyn:nn, sgn-be-fr:sfb, "
    "sgn-be-nl:vgt, sgn-ch-de:sgg, zh-hakka:hak, zh-min:nan, zh-min-nan:nan, zh-xiang:hsn, "
    "zh-guoyu:cmn, xx-bork:x-bork, xx-elmer:x-elmer, xx-hacker:x-hacker, "
    "xx-klingon:x-klingon, xx-piglatin:x-piglatin, xx-pirate:x-pirate";

// A value is not always a bare language: cnr gives sr_ME and drw gives fa_AF, with a region, and
// sh gives sr_Latn, with a script. Such a value needs a further split before its language can be
// used. The direction is not uniform either: "in" gives id and ji gives yi, the newer codes, but
// he gives iw, the older one.
const char kDeprecatedLanguages[] =
    "x-klingon:tlh, aam:aas, adp:dz, agp:apf, ais:ami, ajp:apc, ajt:aeb, aju:jrb, als:sq, "
    "arb:ar, asd:snz, aue:ktz, ayr:ay, ayx:nun, azj:az, baz:nvo, bcc:bal, bcl:bik, bgm:bcg, "
    "bh:bho, bhk:fbl, bic:bir, bjd:drl, bjq:bzc, bkb:ebk, blg:iba, btb:beb, bxk:luy, "
    "bxr:bua, ccq:rki, cjr:mom, cka:cmr, cld:syr, cmk:xch, cmn:zh, cnr:sr_ME, coy:pij, "
    "cqu:quh, cwd:cr, daf:dnj, dap:njz, dgo:doi, dhd:mwr, dik:din, diq:zza, dit:dif, "
    "djl:dze, dkl:aqd, drh:mn, drr:kzk, drw:fa_AF, dud:uth, duj:dwu, dwl:dbt, ekk:et, "
    "elp:amq, emk:man, esk:ik, fat:ak, fuc:ff, gav:dev, gaz:om, gbc:wny, gbo:grb, gfx:vaj, "
    "ggn:gvr, ggo:esg, ggr:gtu, gio:aou, gli:kzk, gno:gon, gti:nyc, gug:gn, guv:duz, "
    "gya:gba, hdn:hai, he:iw, hea:hmn, him:srx, hrr:jal, ibi:opa, ike:iu, ill:ilm, ilw:gal, "
    "in:id, izi:eza, jar:jgk, jeg:oyb, ji:yi, jw:jv, kdv:zkd, kgc:tdf, kgd:ncq, kgh:kml, "
    "kgm:plu, khk:mn, kmr:ku, knc:kr, kng:kg, knn:kok, koj:kwv, kpp:jkm, kpv:kv, krm:bmf, "
    "ktr:dtp, kvs:gdj, kwq:yam, kxe:tvd, kxl:kru, kzh:dgl, kzj:dtp, kzt:dtp, lak:ksp, "
    "lbk:bnc, leg:enl, lii:raq, llo:ngt, lmm:rmx, lvs:lv, meg:cir, mgx:jbk, mhr:chm, "
    "mnk:man, mnt:wnn, mo:ro, mof:xnt, mst:mry, mup:raj, mwd:dmw, mwj:vaj, myd:aog, myt:mry, "
    "nad:xny, nb:no, nbf:nru, nbx:ekc, ncp:kdz, nln:azd, nlr:nrk, nns:nbr, nnx:ngv, nom:cbr, "
    "noo:dtd, npi:ne, nts:pij, nxu:bpp, ojg:oj, ory:or, oun:vaj, pat:kxr, pbu:ps, pcr:adx, "
    "pes:fa, plt:mg, pmc:huw, pmk:crr, pmu:phr, pnb:lah, ppa:bfy, ppr:lcq, prp:gu, pry:prt, "
    "puz:pub, quz:qu, rmr:emx, rmy:rom, sap:aqt, sca:hle, sgl:isk, sh:sr_Latn, skk:oyb, "
    "smd:kmb, snb:iba, spy:kln, src:sc, sul:sgd, sum:ulw, swh:sw, szd:umi, tdu:dtp, tgg:bjp, "
    "thc:tpo, thw:ola, thx:oyb, tid:itd, tie:ras, tkk:twm, tl:fil, tlw:weo, tmk:tdg, "
    "tmp:tyj, tne:kak, tnf:fa_AF, tpw:tpn, tsf:taj, ttq:tmh, tw:ak, umu:del, unp:wro, "
    "uok:ema, uzn:uz, wgw:wgb, wit:nol, wiw:nwo, xba:cax, xia:acn, xkh:waw, xpe:kpe, "
    "xrq:dmw, xsj:suj, xsl:den, xss:zko, ybd:rki, ydd:yi, yen:ynq, yiy:yrm, yma:lrr, "
    "ymt:mtm, yos:zom, yuu:yug, zai:zap, zir:scv, zkb:kjh, zsm:ms, zyb:za";

// The entries are in lower case and string_view keys compare byte for byte, so a variant has to be
// lower-cased before it is looked up. The first eight entries stand apart from the alphabetical
// run after them; order has no effect once the text has become a hash set.
const char kRegisteredVariants[] =
    "polytoni, posix, revised, saaho, pseudo, psaccent, psbidi, pscrack, 1606nict, 1694acad, "
    "1901, 1959acad, 1994, 1996, abl1943, akuapem, alalc97, aluku, ao1990, aranes, arevela, "
    "arevmda, arkaika, asante, auvern, baku1926, balanka, barla, basiceng, bauddha, bciav, "
    "bcizbl, biscayan, biske, blasl, bohoric, boont, bornholm, cisaup, colb1945, cornu, "
    "creiss, dajnko, ekavsk, emodeng, fonipa, fonkirsh, fonnapa, fonupa, fonxsamp, gallo, "
    "gascon, grclass, grital, grmistr, hepburn, heploc, hognorsk, hsistemo, ijekavsk, "
    "itihasa, ivanchov, jauer, jyutping, kkcor, kociewie, kscor, laukika, lemosin, lengadoc, "
    "lipaw, ltg1929, ltg2007, luna1918, metelko, monoton, ndyuka, nedis, newfound, nicard, "
    "njiva, nulik, osojs, oxendict, pahawh2, pahawh3, pahawh4, pamaka, peano, petr1708, "
    "pinyin, polyton, provenc, puter, rigik, rozaj, rumgr, scotland, scouse, simple, solba, "
    "sotav, spanglis, surmiran, sursilv, sutsilv, synnejyl, tarask, tongyong, tunumiit, "
    "uccor, ucrcor, ulster, unifon, vaidika, valencia, vallader, vecdruka, vivaraup, "
    "wadegile, xsistemo";

// In "lv ltg lvs" the key is lv and its set holds ltg and lvs, so only the first place in a group
// matters. A new group needs its own semicolon, or its key would be read as one more member of the
// group before it.
const char kMacrolanguages[] =
    "ar aao abh abv acm acq acw acx acy adf aeb aec afb ajp apc apd arb arq ars ary arz auz "
    "avl ayh ayl ayn ayp bbz pga shu ssh; kok gom knn; lv ltg lvs; ms bjn btj bve bvu coa "
    "dup hji jak jax kvb kvr kxd lce lcf liw max meo mfa mfb min mqg msi mui orn ors pel pse "
    "tmw urk vkk vkt xmm zlm zmi zsm; sgn ads aed aen afg ajs ase asf asp asq asw bfi bfk "
    "bog bqn bqy bvl bzs cds csc csd cse csf csg csl csn csq csr csx doq dse dsl dsz ecs ehs "
    "esl esn eso eth fcs fse fsl fss gds gse gsg gsm gss gus hab haf hds hks hos hps hsh hsl "
    "icl iks ils inl ins ise isg isr jcs jhs jks jls jos jsl jus kgi kvk lbs lgs lls lsb lsc "
    "lsg lsl lsn lso lsp lst lsv lsw lsy lws mdl mfs mre msd msr mzc mzg mzy nbs ncs nsi nsl "
    "nsp nsr nzs okl pgz pks prl prz psc psd psg psl pso psp psr pys rib rms rnb rsi rsl rsm "
    "rsn sdl sfb sfs sgg sgx slf sls sqk sqs sqx ssp ssr svk swl syy szs tse tsm tsq tss tsy "
    "tza ugn ugy ukl uks vgt vsi vsl vsv wbs xki xml xms yds ygs yhs ysl ysm zib zsl; sw swc "
    "swh; uz uzn uzs; zh cdo cjy cmn cnp cpx csp czh czo gan hak hsn lzh mnp nan wuu yue";


// Common tags in their usual spellings, frequent malformed inputs and the
// pseudo-languages, answered without parsing. No entry may have a "t"
// extension (its transform language would need the converter itself).
const char kLanguageCodeSeeds[] =
    "en,en-US,en-us,fr,es,zh-CN,de,ja,ko,ru,ko-KR,it,pl,tr,en-GB,pt-BR,ja-JP,nl,de-DE,th,"
    "es-ES,en-gb,aa,ab,ae,af,ak,am,an,ar,as,av,ay,az,ba,be,bg,bh,bi,bm,bn,bo,br,bs,ca,ce,"
    "ch,co,cr,cs,cu,cv,cy,da,dv,dz,ee,el,eo,et,eu,fa,ff,fi,fj,fo,fy,ga,gd,gl,gn,gu,gv,ha,"
    "he,hi,ho,hr,ht,hu,hy,hz,ia,id,ie,ig,ii,ik,in,io,is,iu,iw,ji,jv,jw,ka,kg,ki,kj,kk,kl,"
    "km,kn,kr,ks,ku,kv,kw,ky,la,lb,lg,li,ln,lo,lt,lu,lv,mg,mh,mi,mk,ml,mn,mo,mr,ms,mt,my,"
    "na,nb,nd,ne,ng,nn,no,nr,nv,ny,oc,oj,om,or,os,pa,pi,ps,pt,qu,rm,rn,ro,rw,sa,sc,sd,se,"
    "sg,sh,si,sk,sl,sm,sn,so,sq,sr,ss,st,su,sv,sw,ta,te,tg,ti,tk,tl,tn,to,ts,tt,tw,ty,ug,"
    "uk,ur,uz,ve,vi,vo,wa,wo,xh,yi,yo,za,zh,zu,fil,haw,ceb,hmn,yue,mfe,chr,zxx,mul,gsw,fur,"
    "kab,nso,sah,tlh,jbo,yue-HK,cmn,nan,hak,wuu,ast,chm,ckb,crs,ewe,gaa,kri,loz,lua,luo,"
    "new,pam,raj,tum,war,syr,sco,kha,cpe,cpf,cpp,crp,lif,ase,en_US,en_GB,en_us,en_gb,EN,"
    "EN-US,EN_US,En,En-Us,en-uS,zh_CN,zh_TW,zh-cn,zh-tw,zh_cn,zh_tw,ZH-CN,ZH-TW,zh-hans,"
    "zh-hant,zh-Hans-cn,zh_Hant_TW,zh-hant-tw,zh_hant_tw,zh-hans-cn,pt_BR,pt-br,pt_br,"
    "PT-BR,pt_PT,pt-pt,es_ES,es-es,es_MX,es-mx,es_419,fr_FR,fr-fr,fr_CA,fr-ca,de_DE,de-de,"
    "de_AT,de_CH,it_IT,it-it,ja_JP,ja-jp,ko_KR,ko-kr,ru_RU,ru-ru,nl_NL,nl-nl,sv_SE,pl_PL,"
    "tr_TR,th_TH,vi_VN,id_ID,hi_IN,ar_SA,he_IL,iw_IL,uk_UA,cs_CZ,el_GR,da_DK,fi_FI,nb_NO,"
    "no_NO,hu_HU,ro_RO,sk_SK,bg_BG,hr_HR,sr_RS,sr_Latn,sl_SI,ms_MY,fil_PH,en_AU,en_CA,"
    "en_IN,en-au,en-ca,en-in,sr-latn,sr-cyrl,sr_latn,zh-HANS,zh-HANT,ZH-HANT-TW,EN-GB,"
    "En-Gb,xx-pirate,xx-bork,xx-elmer,xx-hacker,xx-klingon,xx-piglatin,x-pirate,x-bork,"
    "x-elmer,x-hacker,x-klingon,x-piglatin,und-x-pirate,und-x-bork,i-klingon,i-default,"
    "i-enochian,i-navajo,i-lux,i-hak,art-lojban,zh-min-nan,zh-min,zh-guoyu,zh-hakka,"
    "zh-xiang,en-gb-oed,no-bok,no-nyn,sgn-be-fr,sgn-ch-de,cel-gaulish,zh-yue,zh-cmn,ar-arb,"
    "ms-zsm,sw-swh,en-US-u-ca-buddhist,ja-JP-u-ca-japanese,th-TH-u-nu-thai,"
    "de-DE-u-co-phonebk,zh-u-co-pinyin,ar-u-nu-latn,en-u-kn,en-u-kn-true,en-x-foo,"
    "en-US-x-twain,de_DE@collation=phonebook,ja_JP@calendar=japanese,"
    "en_US@calendar=buddhist,th_TH@numbers=thai,en-US-POSIX,zh-Hant-TW-u-co-stroke,"
    "en-us-gb,en-abc,en-abcd,eng,ger,fre,scc,scr,e,-en,en--us,en-,english,en_US.UTF-8,C,"
    "POSIX,en-419,es-419-u-nu-latn,en-AU,en-CA,en-IN,en-IE,en-NZ,en-ZA,en-SG,en-PH,en-HK,"
    "en-MY,en-NG,en-KE,en-PK,en-001,en-150,en-JM,en-TT,en-GH,en-UG,en-TZ,fr-FR,fr-CA,fr-BE,"
    "fr-CH,fr-LU,fr-MA,fr-SN,fr-CI,fr-CM,fr-DZ,fr-TN,fr-HT,de-AT,de-CH,de-LU,de-LI,de-BE,"
    "it-IT,it-CH,es-MX,es-419,es-AR,es-CO,es-US,es-CL,es-PE,es-VE,es-EC,es-GT,es-CU,es-BO,"
    "es-DO,es-HN,es-PY,es-SV,es-NI,es-CR,es-PA,es-UY,es-PR,pt-PT,pt-AO,pt-MZ,zh-TW,zh-HK,"
    "zh-SG,zh-MO,zh-Hans,zh-Hant,zh-Hans-CN,zh-Hant-TW,zh-Hant-HK,zh-Hans-SG,zh-Hant-MO,"
    "zh-Hans-HK,sr-Latn,sr-Cyrl,sr-RS,sr-ME,sr-Latn-RS,sr-Cyrl-RS,sr-Latn-ME,bs-Latn,"
    "bs-Cyrl,uz-Latn,uz-Cyrl,uz-Arab,az-Latn,az-Cyrl,pa-Arab,pa-Guru,ru-RU,ru-UA,ru-KZ,"
    "ru-BY,uk-UA,be-BY,pl-PL,cs-CZ,sk-SK,sl-SI,hr-HR,bg-BG,ro-RO,ro-MD,hu-HU,el-GR,el-CY,"
    "tr-TR,tr-CY,nl-NL,nl-BE,sv-SE,sv-FI,da-DK,nb-NO,nn-NO,no-NO,fi-FI,is-IS,et-EE,lv-LV,"
    "lt-LT,ga-IE,cy-GB,gd-GB,mt-MT,sq-AL,mk-MK,ka-GE,hy-AM,ar-SA,ar-EG,ar-AE,ar-MA,ar-DZ,"
    "ar-IQ,ar-JO,ar-KW,ar-LB,ar-QA,ar-SY,ar-TN,ar-YE,ar-001,he-IL,iw-IL,fa-IR,fa-AF,ur-PK,"
    "ur-IN,ps-AF,hi-IN,bn-BD,bn-IN,ta-IN,ta-LK,te-IN,mr-IN,gu-IN,kn-IN,ml-IN,pa-IN,or-IN,"
    "as-IN,ne-NP,si-LK,my-MM,km-KH,lo-LA,th-TH,vi-VN,id-ID,in-ID,ms-MY,ms-SG,jv-ID,su-ID,"
    "fil-PH,tl-PH,ko-KP,sw-KE";

// The set holds views into `text`, not copies, so `text` must stay alive and unchanged while the
// set is used. Repeated pieces collapse into one, and an empty text gives an empty set.
absl::flat_hash_set<absl::string_view> CreateSetFromString(absl::string_view text) {
  absl::flat_hash_set<absl::string_view> set;
  // ByAnyChar splits at either character, so ", " between two entries first yields an empty piece
  // between the comma and the space. SkipEmpty drops it; without that the empty string would
  // become a member.
  for (absl::string_view piece : absl::StrSplit(text, absl::ByAnyChar(", "), absl::SkipEmpty())) {
    set.insert(piece);
  }
  return set;
}

// Keys and values are views into `text`, as in CreateSetFromString. emplace does not overwrite,
// which is why the first piece of a repeated key wins.
absl::flat_hash_map<absl::string_view, absl::string_view> CreateMapFromString(
    absl::string_view text) {
  absl::flat_hash_map<absl::string_view, absl::string_view> map;
  for (absl::string_view piece : absl::StrSplit(text, absl::ByAnyChar(", "), absl::SkipEmpty())) {
    const size_t colon = piece.find(':');
    // A piece without a colon is still stored, as a key with an empty value, so a caller can find
    // a key and get no replacement for it.
    if (colon == absl::string_view::npos) {
      map.emplace(piece, absl::string_view());
    } else {
      // Only the first colon separates. For "art-lojban:jbo" it is at offset 10, giving
      // "art-lojban" and "jbo"; a piece such as "a:b:c" would give the key "a" and the value
      // "b:c".
      map.emplace(piece.substr(0, colon), piece.substr(colon + 1));
    }
  }
  return map;
}

// Two splits are nested here: semicolons separate the groups, then commas and spaces separate the
// codes in a group. Keys and members are again views into `text`.
absl::flat_hash_map<absl::string_view, absl::flat_hash_set<absl::string_view>>
CreateMacrolanguageMap(absl::string_view text) {
  absl::flat_hash_map<absl::string_view, absl::flat_hash_set<absl::string_view>> map;
  // A group after the first starts with the space that follows the semicolon, as in " kok gom
  // knn". The inner split drops that space, so the key is still "kok".
  for (absl::string_view group : absl::StrSplit(text, ';', absl::SkipEmpty())) {
    std::vector<absl::string_view> pieces =
        absl::StrSplit(group, absl::ByAnyChar(", "), absl::SkipEmpty());
    // A group of nothing but separators has no first piece to use as a key. The check for a known
    // key has to come before map[...] below, because operator[] would return the existing set and
    // the insert would merge the later group into it.
    if (pieces.empty() || map.contains(pieces[0])) continue;
    // A group with a key alone gets an empty set, since begin() + 1 is then end().
    map[pieces[0]].insert(pieces.begin() + 1, pieces.end());
  }
  return map;
}

// Numbers the subtags without gaps, two-letter ones at 0 to 675 and three-letter ones from 676 up,
// and reads the bit with that number. Any other length, an upper-case letter or a digit gives
// false.
bool IsValidLanguageSubtag(absl::string_view subtag) {
  int index;
  if (subtag.size() == 2) {
    // For "en" this is 4 * 26 + 13 = 117.
    index = (subtag[0] - 'a') * 26 + (subtag[1] - 'a');
  } else if (subtag.size() == 3) {
    // The offset of 676 = 26 * 26 skips all the two-letter subtags, so "aaa" is 676 and cannot
    // collide with one of them.
    index = 676 + (subtag[0] - 'a') * 676 + (subtag[1] - 'a') * 26 + (subtag[2] - 'a');
  } else {
    return false;
  }
  // The index means nothing until each character is known to be a letter from a to z. In ASCII
  // "a{" would give 26, the number of "ba", and would borrow its answer.
  for (char c : subtag) {
    if (c < 'a' || c > 'z') return false;
  }
  // The bitset has 285 * 64 = 18240 bits, while the numbering runs to 18251 for "zzz". "zzo" is
  // exactly 18240, so the upper bound keeps the last twelve subtags from reading past the array.
  if (index < 0 || index >= kLanguageSubtagBitsetBits) return false;
  // Bits are counted from the low end of each word: "en" at 117 is bit 53 of word 1.
  return (kLanguageSubtagBitset[index / 64] >> (index % 64)) & 1;
}

namespace {

// Like the other arrays of this group, this one is in alphabetical order. A value with a hyphen,
// such as islamic-umalqura, is one entry and has to be matched as a whole.
constexpr absl::string_view kBcp47KeyCaTypes[] = {
    "buddhist", "chinese", "coptic", "dangi", "ethiopic", "hebrew", "indian", "islamic",
    "islamic-civil", "islamic-rgsa", "islamic-tbla", "islamic-umalqura", "iso8601",
    "japanese", "persian", "roc"};
// A BCP 47 subtag has at most eight characters, so the nine of gregorian cannot stand as they are.
// islamic-civil is also in kBcp47KeyCaTypes: code that looks there first keeps it, and code that
// looks here first gets islamicc.
constexpr StringPair kBcp47KeyCaAliases[] = {
    {"ethiopic-amete-alem", "ethioaa"}, {"gregorian", "gregory"}, {"islamic-civil", "islamicc"}};
constexpr absl::string_view kBcp47KeyCfTypes[] = {"account", "standard"};
constexpr absl::string_view kBcp47KeyKaTypes[] = {"shifted"};
// "ignorable" has nine characters, one more than a subtag may have, so the pair is folded into the
// single subtag noignore.
constexpr StringPair kBcp47KeyKaAliases[] = {{"non-ignorable", "noignore"}};
// colbackwards, colcaselevel, colhiraganaquaternary, colnormalization and
// colnumeric: "yes" is the key alone.
constexpr StringPair kBcp47KeyYesNoAliases[] = {{"no", "false"}, {"yes", ""}};
constexpr absl::string_view kBcp47KeyKfTypes[] = {"lower", "upper"};
// There is no "yes" here, unlike in the shared yes/no aliases: this key is switched on by naming
// lower or upper, and only switching it off needs a rename.
constexpr StringPair kBcp47KeyKfAliases[] = {{"no", "false"}};
// These are the collations whose legacy name needs no change. The short forms that
// kBcp47KeyCoAliases produces, such as phonebk, are not repeated here.
constexpr absl::string_view kBcp47KeyCoTypes[] = {
    "big5han", "compat", "direct", "ducet", "emoji", "eor", "phonetic", "pinyin",
    "reformed", "search", "searchjl", "standard", "stroke", "unihan", "zhuyin"};
// Each legacy name here is longer than the eight characters of a subtag; phonebook, for example,
// has nine.
constexpr StringPair kBcp47KeyCoAliases[] = {{"dictionary", "dict"},
                                             {"gb2312han", "gb2312"},
                                             {"phonebook", "phonebk"},
                                             {"traditional", "trad"}};
constexpr absl::string_view kBcp47KeyKrTypes[] = {"currency", "digit", "punct", "space",
                                                  "symbol"};
// Six legacy names lead to five values, because quarternary and quaternary both give level4;
// dropping either entry would stop that spelling from being renamed.
constexpr StringPair kBcp47KeyKsAliases[] = {
    {"identical", "identic"}, {"primary", "level1"},   {"quarternary", "level4"},
    {"quaternary", "level4"}, {"secondary", "level2"}, {"tertiary", "level3"}};
// Codes are in lower case, unlike the usual upper-case ISO 4217 form, so a value has to be
// lower-cased before it is compared. Retired currencies such as dem and frf are listed beside eur,
// so the array is not limited to money in use today.
constexpr absl::string_view kBcp47KeyCuTypes[] = {
    "adp", "aed", "afa", "afn", "alk", "all", "amd", "ang", "aoa", "aok", "aon", "aor",
    "ara", "arl", "arm", "arp", "ars", "ats", "aud", "awg", "azm", "azn", "bad", "bam",
    "ban", "bbd", "bdt", "bec", "bef", "bel", "bgl", "bgm", "bgn", "bgo", "bhd", "bif",
    "bmd", "bnd", "bob", "bol", "bop", "bov", "brb", "brc", "bre", "brl", "brn", "brr",
    "brz", "bsd", "btn", "buk", "bwp", "byb", "byn", "byr", "bzd", "cad", "cdf", "che",
    "chf", "chw", "cle", "clf", "clp", "cnh", "cnx", "cny", "cop", "cou", "crc", "csd",
    "csk", "cuc", "cup", "cve", "cyp", "czk", "ddm", "dem", "djf", "dkk", "dop", "dzd",
    "ecs", "ecv", "eek", "egp", "ern", "esa", "esb", "esp", "etb", "eur", "fim", "fjd",
    "fkp", "frf", "gbp", "gek", "gel", "ghc", "ghs", "gip", "gmd", "gnf", "gns", "gqe",
    "grd", "gtq", "gwe", "gwp", "gyd", "hkd", "hnl", "hrd", "hrk", "htg", "huf", "idr",
    "iep", "ilp", "ilr", "ils", "inr", "iqd", "irr", "isj", "isk", "itl", "jmd", "jod",
    "jpy", "kes", "kgs", "khr", "kmf", "kpw", "krh", "kro", "krw", "kwd", "kyd", "kzt",
    "lak", "lbp", "lkr", "lrd", "lsl", "ltl", "ltt", "luc", "luf", "lul", "lvl", "lvr",
    "lyd", "mad", "maf", "mcf", "mdc", "mdl", "mga", "mgf", "mkd", "mkn", "mlf", "mmk",
    "mnt", "mop", "mro", "mru", "mtl", "mtp", "mur", "mvp", "mvr", "mwk", "mxn", "mxp",
    "mxv", "myr", "mze", "mzm", "mzn", "nad", "ngn", "nic", "nio", "nlg", "nok", "npr",
    "nzd", "omr", "pab", "pei", "pen", "pes", "pgk", "php", "pkr", "pln", "plz", "pte",
    "pyg", "qar", "rhd", "rol", "ron", "rsd", "rub", "rur", "rwf", "sar", "sbd", "scr",
    "sdd", "sdg", "sdp", "sek", "sgd", "shp", "sit", "skk", "sle", "sll", "sos", "srd",
    "srg", "ssp", "std", "stn", "sur", "svc", "syp", "szl", "thb", "tjr", "tjs", "tmm",
    "tmt", "tnd", "top", "tpe", "trl", "try", "ttd", "twd", "tzs", "uah", "uak", "ugs",
    "ugx", "usd", "usn", "uss", "uyi", "uyp", "uyu", "uyw", "uzs", "veb", "ved", "vef",
    "ves", "vnd", "vnn", "vuv", "wst", "xaf", "xag", "xau", "xba", "xbb", "xbc", "xbd",
    "xcd", "xcg", "xdr", "xeu", "xfo", "xfu", "xof", "xpd", "xpf", "xpt", "xre", "xsu",
    "xts", "xua", "xxx", "ydd", "yer", "yud", "yum", "yun", "yur", "zal", "zar", "zmk",
    "zmw", "zrn", "zrz", "zwd", "zwl", "zwr",
};

// Many entries are a four-letter script code, and a suffix tells apart several systems of one
// script: armn and armnlow, or hant and hantfin. No entry is longer than eight characters.
constexpr absl::string_view kBcp47KeyNuTypes[] = {
    "adlm", "ahom", "arab", "arabext", "armn", "armnlow", "bali", "beng", "bhks", "brah",
    "cakm", "cham", "cyrl", "deva", "diak", "ethi", "finance", "fullwide", "geor", "gong",
    "gonm", "grek", "greklow", "gujr", "guru", "hanidays", "hanidec", "hans", "hansfin", "hant",
    "hantfin", "hebr", "hmng", "hmnp", "java", "jpan", "jpanfin", "jpanyear", "kali", "kawi",
    "khmr", "knda", "lana", "lanatham", "laoo", "latn", "lepc", "limb", "mathbold", "mathdbl",
    "mathmono", "mathsanb", "mathsans", "mlym", "modi", "mong", "mroo", "mtei", "mymr", "mymrshan",
    "mymrtlng", "nagm", "native", "newa", "nkoo", "olck", "orya", "osma", "rohg", "roman",
    "romanlow", "saur", "segment", "shrd", "sind", "sinh", "sora", "sund", "takr", "talu",
    "taml", "tamldec", "telu", "thai", "tibt", "tirh", "tnsa", "vaii", "wara", "wcho",
};
// The days are in alphabetical order, not in week order, so a position in this array says nothing
// about the day's number.
constexpr absl::string_view kBcp47KeyFwTypes[] = {"fri", "mon", "sat", "sun",
                                                  "thu", "tue", "wed"};
constexpr absl::string_view kBcp47KeyHcTypes[] = {"h11", "h12", "h23", "h24"};
constexpr absl::string_view kBcp47KeyKvTypes[] = {"currency", "punct", "space", "symbol"};
constexpr absl::string_view kBcp47KeyMsTypes[] = {"metric", "ussystem"};
// Only imperial is renamed; metric and ussystem already fit in a subtag and are kept through
// kBcp47KeyMsTypes.
constexpr StringPair kBcp47KeyMsAliases[] = {{"imperial", "uksystem"}};
// fahrenhe is fahrenheit cut to eight characters, so a comparison with the full word fails.
constexpr absl::string_view kBcp47KeyMuTypes[] = {"celsius", "fahrenhe", "kelvin"};
// The same legacy word has another result under collation, where traditional gives trad. Alias
// arrays therefore belong to a key and cannot be merged into one.
constexpr StringPair kBcp47KeyNuAliases[] = {{"traditional", "traditio"}};
// Only these few short identifiers are kept as they are; longer zone names are renamed through
// kBcp47KeyTzAliases.
constexpr absl::string_view kBcp47KeyTzTypes[] = {
    "aqams", "aukns", "caffs", "camtr", "canpg", "capnt", "cathu", "cayzf", "cnckg",
    "cnhrb", "cnkhg", "gaza", "mxstis", "uaozh", "uauzh", "umjon", "usnavajo"};

using Types = qtl::AssociateView<absl::string_view>;
using Aliases = qtl::AssociateView<StringPair>;

}  // namespace

// FindBcp47Keyword does a binary search on the first column, so a new row goes in its sorted place
// and kBcp47KeywordCount changes with it. With too high a count the spare rows would have empty
// keys at the end and break the order. The second column is not sorted (ka, kb, kf, kc), so it
// cannot be searched this way. Five rows share the yes/no aliases, and a change to those affects
// all five.
const Bcp47Keyword kBcp47KeywordMap[kBcp47KeywordCount] = {
    {"calendar", "ca", Types(kBcp47KeyCaTypes), Aliases(kBcp47KeyCaAliases)},
    {"cf", "cf", Types(kBcp47KeyCfTypes), Aliases()},
    {"colalternate", "ka", Types(kBcp47KeyKaTypes), Aliases(kBcp47KeyKaAliases)},
    {"colbackwards", "kb", Types(), Aliases(kBcp47KeyYesNoAliases)},
    {"colcasefirst", "kf", Types(kBcp47KeyKfTypes), Aliases(kBcp47KeyKfAliases)},
    {"colcaselevel", "kc", Types(), Aliases(kBcp47KeyYesNoAliases)},
    {"colhiraganaquaternary", "kh", Types(), Aliases(kBcp47KeyYesNoAliases)},
    {"collation", "co", Types(kBcp47KeyCoTypes), Aliases(kBcp47KeyCoAliases)},
    {"colnormalization", "kk", Types(), Aliases(kBcp47KeyYesNoAliases)},
    {"colnumeric", "kn", Types(), Aliases(kBcp47KeyYesNoAliases)},
    {"colreorder", "kr", Types(kBcp47KeyKrTypes), Aliases()},
    {"colstrength", "ks", Types(), Aliases(kBcp47KeyKsAliases)},
    {"currency", "cu", Types(kBcp47KeyCuTypes), Aliases()},
    {"fw", "fw", Types(kBcp47KeyFwTypes), Aliases()},
    {"hours", "hc", Types(kBcp47KeyHcTypes), Aliases()},
    {"kv", "kv", Types(kBcp47KeyKvTypes), Aliases()},
    {"measure", "ms", Types(kBcp47KeyMsTypes), Aliases(kBcp47KeyMsAliases)},
    {"mu", "mu", Types(kBcp47KeyMuTypes), Aliases()},
    {"numbers", "nu", Types(kBcp47KeyNuTypes), Aliases(kBcp47KeyNuAliases)},
    {"timezone", "tz", Types(kBcp47KeyTzTypes), Aliases(kBcp47KeyTzAliases, kBcp47KeyTzAliasCount)},
    {"variabletop", "vt", Types(), Aliases()},
};

// The match is exact and case-sensitive, and only legacy keys are found. "ca" lands on the
// calendar row, differs from its key and gives null. The result points into the static table, so
// the caller must not delete it.
const Bcp47Keyword* FindBcp47Keyword(absl::string_view legacy_key) {
  const Bcp47Keyword* end = kBcp47KeywordMap + kBcp47KeywordCount;
  // lower_bound gives the first row whose key is not less than the one wanted, which for an absent
  // key is merely its neighbour: "colour" stops at colreorder.
  const Bcp47Keyword* it = std::lower_bound(
      kBcp47KeywordMap, end, legacy_key,
      [](const Bcp47Keyword& row, absl::string_view key) { return row.legacy_key < key; });
  // The test against `end` comes first, because a key after variabletop, such as "zz", leaves no
  // row to dereference.
  return it != end && it->legacy_key == legacy_key ? it : nullptr;
}

}  // namespace internal
}  // namespace i18n_identifiers
