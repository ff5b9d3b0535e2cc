// Script subtags (ISO 15924) as 8-bit values, and their mapping to ICU's
// script numbers.
//
//   ScriptCode s = ScriptCodeConverter::GetSingleton()->FromOther("Hant");
//   UScriptCode icu = i18n_utils::UScriptCodeFromScriptCode(s);  // USCRIPT_TRADITIONAL_HAN
//
// Values 1 to 199 are ICU's UScriptCode numbers, except that 0 is Zzzz
// (unknown) and 103 is Zyyy (common), the other way round from ICU; 200 is
// Aran. NUM_SCRIPT_CODES (201) is no script: a LanguageCode without a script
// subtag stores it. This is not the UnicodeScript of util/utf8.
#ifndef TOLVA_I18N_IDENTIFIERS_SCRIPT_CODE_H_
#define TOLVA_I18N_IDENTIFIERS_SCRIPT_CODE_H_

#include <cstdint>

#include "unicode/uscript.h"

// X(name) for every script code, in value order.
#define TOLVA_SCRIPT_CODES(X) \
  X(Zzzz) X(Qaai) X(Arab) X(Armn) X(Beng) X(Bopo) X(Cher) X(Copt) X(Cyrl) X(Dsrt)  /* 0-9 */ \
  X(Deva) X(Ethi) X(Geor) X(Goth) X(Grek) X(Gujr) X(Guru) X(Hani) X(Hang) X(Hebr)  /* 10-19 */ \
  X(Hira) X(Knda) X(Kana) X(Khmr) X(Laoo) X(Latn) X(Mlym) X(Mong) X(Mymr) X(Ogam)  /* 20-29 */ \
  X(Ital) X(Orya) X(Runr) X(Sinh) X(Syrc) X(Taml) X(Telu) X(Thaa) X(Thai) X(Tibt)  /* 30-39 */ \
  X(Cans) X(Yiii) X(Tglg) X(Hano) X(Buhd) X(Tagb) X(Brai) X(Cprt) X(Limb) X(Linb)  /* 40-49 */ \
  X(Osma) X(Shaw) X(Tale) X(Ugar) X(Hrkt) X(Bugi) X(Glag) X(Khar) X(Sylo) X(Talu)  /* 50-59 */ \
  X(Tfng) X(Xpeo) X(Bali) X(Batk) X(Blis) X(Brah) X(Cham) X(Cirt) X(Cyrs) X(Egyd)  /* 60-69 */ \
  X(Egyh) X(Egyp) X(Geok) X(Hans) X(Hant) X(Hmng) X(Hung) X(Inds) X(Java) X(Kali)  /* 70-79 */ \
  X(Latf) X(Latg) X(Lepc) X(Lina) X(Mand) X(Maya) X(Mero) X(Nkoo) X(Orkh) X(Perm)  /* 80-89 */ \
  X(Phag) X(Phnx) X(Plrd) X(Roro) X(Sara) X(Syre) X(Syrj) X(Syrn) X(Teng) X(Vaii)  /* 90-99 */ \
  X(Visp) X(Xsux) X(Zxxx) X(Zyyy) X(Cari) X(Jpan) X(Lana) X(Lyci) X(Lydi) X(Olck)  /* 100-109 */ \
  X(Rjng) X(Saur) X(Sgnw) X(Sund) X(Moon) X(Mtei) X(Armi) X(Avst) X(Cakm) X(Kore)  /* 110-119 */ \
  X(Kthi) X(Mani) X(Phli) X(Phlp) X(Phlv) X(Prti) X(Samr) X(Tavt) X(Zmth) X(Zsym)  /* 120-129 */ \
  X(Bamu) X(Lisu) X(Nkgb) X(Sarb) X(Bass) X(Dupl) X(Elba) X(Gran) X(Kpel) X(Loma)  /* 130-139 */ \
  X(Mend) X(Merc) X(Narb) X(Nbat) X(Palm) X(Sind) X(Wara) X(Afak) X(Jurc) X(Mroo)  /* 140-149 */ \
  X(Nshu) X(Shrd) X(Sora) X(Takr) X(Tang) X(Wole) X(Hluw) X(Khoj) X(Tirh) X(Aghb)  /* 150-159 */ \
  X(Mahj) X(Ahom) X(Hatr) X(Modi) X(Mult) X(Pauc) X(Sidd) X(Adlm) X(Bhks) X(Marc)  /* 160-169 */ \
  X(Newa) X(Osge) X(Hanb) X(Jamo) X(Zsye) X(Gonm) X(Soyo) X(Zanb) X(Dogr) X(Gong)  /* 170-179 */ \
  X(Maka) X(Medf) X(Rohg) X(Sogd) X(Sogo) X(Elym) X(Hmnp) X(Nand) X(Wcho) X(Chrs)  /* 180-189 */ \
  X(Diak) X(Kits) X(Yezi) X(Cpmn) X(Ougr) X(Tnsa) X(Toto) X(Vith) X(Kawi) X(Nagm)  /* 190-199 */ \
  X(Aran)  /* 200 */

namespace i18n_identifiers {

#define TOLVA_SCRIPT_CODE_ENUMERATOR(name) name,
enum ScriptCode : uint8_t {
  TOLVA_SCRIPT_CODES(TOLVA_SCRIPT_CODE_ENUMERATOR)
  NUM_SCRIPT_CODES  // 201: no script
};
#undef TOLVA_SCRIPT_CODE_ENUMERATOR

static_assert(Zyyy == 103 && Aran == 200 && NUM_SCRIPT_CODES == 201);

}  // namespace i18n_identifiers

namespace i18n_utils {

// Negative numbers and ICU's 103 (unknown) give Zzzz, ICU's 0 (common) gives
// Zyyy; every other number keeps its value, reduced to 8 bits.
i18n_identifiers::ScriptCode ScriptCodeFromUScriptCode(UScriptCode code);
// Zzzz gives ICU's unknown (103), Zyyy ICU's common (0); every other value
// keeps its value.
UScriptCode UScriptCodeFromScriptCode(i18n_identifiers::ScriptCode code);

}  // namespace i18n_utils

#endif  // TOLVA_I18N_IDENTIFIERS_SCRIPT_CODE_H_
