// Named, shared canonical language codes, made on first use.
//
//   if (code.language_subtag() == language_code::CHINESE()) ...
//   language_code::HEBREW().ToString();   // "iw", the folded form of he
//
// Each accessor returns the same object on every call; concurrent first
// calls wait for one construction. Making the first constant makes the
// converter.
#ifndef TOLVA_I18N_IDENTIFIERS_LANGUAGE_CODE_CONSTANTS_H_
#define TOLVA_I18N_IDENTIFIERS_LANGUAGE_CODE_CONSTANTS_H_

#include "i18n/identifiers/language_code.h"

namespace i18n_identifiers {
namespace language_code {

// LanguageCode::ROOT() and LanguageCode::UNDEFINED() themselves.
const LanguageCode& ROOT();
const LanguageCode& UNDEFINED();

const LanguageCode& AFRIKAANS();  // af
const LanguageCode& AKAN();  // ak
const LanguageCode& ALBANIAN();  // sq
const LanguageCode& AMHARIC();  // am
const LanguageCode& ARABIC();  // ar
const LanguageCode& ARMENIAN();  // hy
const LanguageCode& AZERBAIJANI();  // az
const LanguageCode& BASQUE();  // eu
const LanguageCode& BELARUSIAN();  // be
const LanguageCode& BENGALI();  // bn
const LanguageCode& BOSNIAN();  // bs
const LanguageCode& BRAZILIAN_PORTUGUESE();  // pt-BR
const LanguageCode& BRITISH_ENGLISH();  // en-GB
const LanguageCode& BULGARIAN();  // bg
const LanguageCode& BURMESE();  // my
const LanguageCode& CANADA();  // en-CA
const LanguageCode& CANADA_FRENCH();  // fr-CA
const LanguageCode& CANTONESE();  // yue
const LanguageCode& CATALAN();  // ca
const LanguageCode& CEBUANO();  // ceb
const LanguageCode& CHEROKEE();  // chr
const LanguageCode& CHINA();  // zh-Hans-CN
const LanguageCode& CHINA_CHINESE();  // zh-CN
const LanguageCode& CHINA_CHINESE_SIMPLIFIED();  // zh-Hans-CN
const LanguageCode& CHINESE();  // zh
const LanguageCode& CHINESE_SIMPLIFIED();  // zh-Hans
const LanguageCode& CHINESE_TRADITIONAL();  // zh-Hant
const LanguageCode& CROATIAN();  // hr
const LanguageCode& CZECH();  // cs
const LanguageCode& DANISH();  // da
const LanguageCode& DUTCH();  // nl
const LanguageCode& ENGLISH();  // en
const LanguageCode& ENGLISH_CANADA();  // en-CA
const LanguageCode& ENGLISH_GB();  // en-GB
const LanguageCode& ENGLISH_US();  // en-US
const LanguageCode& ESPERANTO();  // eo
const LanguageCode& ESTONIAN();  // et
const LanguageCode& FILIPINO();  // fil
const LanguageCode& FINNISH();  // fi
const LanguageCode& FRANCE();  // fr-FR
const LanguageCode& FRENCH();  // fr
const LanguageCode& FRENCH_CANADA();  // fr-CA
const LanguageCode& FRENCH_FRANCE();  // fr-FR
const LanguageCode& GALICIAN();  // gl
const LanguageCode& GEORGIAN();  // ka
const LanguageCode& GERMAN();  // de
const LanguageCode& GERMANY();  // de-DE
const LanguageCode& GERMAN_GERMANY();  // de-DE
const LanguageCode& GREEK();  // el
const LanguageCode& GUJARATI();  // gu
const LanguageCode& HAITIAN_CREOLE();  // ht
const LanguageCode& HAUSA();  // ha
const LanguageCode& HAWAIIAN();  // haw
const LanguageCode& HEBREW();  // iw
const LanguageCode& HINDI();  // hi
const LanguageCode& HMONG();  // hmn
const LanguageCode& HONGKONG_CHINESE();  // zh-HK
const LanguageCode& HONGKONG_CHINESE_TRADITIONAL();  // zh-Hant-HK
const LanguageCode& HUNGARIAN();  // hu
const LanguageCode& ICELANDIC();  // is
const LanguageCode& IGBO();  // ig
const LanguageCode& INDONESIAN();  // id
const LanguageCode& IRISH();  // ga
const LanguageCode& ITALIAN();  // it
const LanguageCode& ITALIAN_ITALY();  // it-IT
const LanguageCode& ITALY();  // it-IT
const LanguageCode& JAPAN();  // ja-JP
const LanguageCode& JAPANESE();  // ja
const LanguageCode& JAPANESE_JAPAN();  // ja-JP
const LanguageCode& JAVANESE();  // jv
const LanguageCode& KANNADA();  // kn
const LanguageCode& KAZAKH();  // kk
const LanguageCode& KHMER();  // km
const LanguageCode& KOREA();  // ko-KR
const LanguageCode& KOREAN();  // ko
const LanguageCode& KOREAN_KOREA();  // ko-KR
const LanguageCode& LAO();  // lo
const LanguageCode& LATIN();  // la
const LanguageCode& LATVIAN();  // lv
const LanguageCode& LITHUANIAN();  // lt
const LanguageCode& LUXEMBOURGISH();  // lb
const LanguageCode& MACEDONIAN();  // mk
const LanguageCode& MALAGASY();  // mg
const LanguageCode& MALAY();  // ms
const LanguageCode& MALAYALAM();  // ml
const LanguageCode& MALTESE();  // mt
const LanguageCode& MAORI();  // mi
const LanguageCode& MARATHI();  // mr
const LanguageCode& MAURITIAN_CREOLE();  // mfe
const LanguageCode& MONGOLIAN();  // mn
const LanguageCode& MONTENEGRIN();  // sr-ME
const LanguageCode& NEPALI();  // ne
const LanguageCode& NORWEGIAN();  // no
const LanguageCode& NO_LANGUAGE();  // zxx
const LanguageCode& NYANJA();  // ny
const LanguageCode& ORIYA();  // or
const LanguageCode& PERSIAN();  // fa
const LanguageCode& POLISH();  // pl
const LanguageCode& PORTUGAL_PORTUGUESE();  // pt-PT
const LanguageCode& PORTUGUESE();  // pt
const LanguageCode& PUNJABI();  // pa
const LanguageCode& ROMANIAN();  // ro
const LanguageCode& RUSSIAN();  // ru
const LanguageCode& SCOTTISH_GAELIC();  // gd
const LanguageCode& SERBIAN();  // sr
const LanguageCode& SESOTHO();  // st
const LanguageCode& SINHALESE();  // si
const LanguageCode& SLOVAK();  // sk
const LanguageCode& SLOVENIAN();  // sl
const LanguageCode& SOMALI();  // so
const LanguageCode& SPANISH();  // es
const LanguageCode& SPANISH_LATIN_AMERICAN();  // es-419
const LanguageCode& SUNDANESE();  // su
const LanguageCode& SWAHILI();  // sw
const LanguageCode& SWEDISH();  // sv
const LanguageCode& TAIWAN_CHINESE();  // zh-TW
const LanguageCode& TAIWAN_CHINESE_TRADITIONAL();  // zh-Hant-TW
const LanguageCode& TAJIK();  // tg
const LanguageCode& TAMIL();  // ta
const LanguageCode& TELUGU();  // te
const LanguageCode& THAI();  // th
const LanguageCode& TURKISH();  // tr
const LanguageCode& UK();  // en-GB
const LanguageCode& UKRAINIAN();  // uk
const LanguageCode& URDU();  // ur
const LanguageCode& US();  // en-US
const LanguageCode& UZBEK();  // uz
const LanguageCode& VIETNAMESE();  // vi
const LanguageCode& WELSH();  // cy
const LanguageCode& YIDDISH();  // yi
const LanguageCode& YORUBA();  // yo
const LanguageCode& ZULU();  // zu

}  // namespace language_code
}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_LANGUAGE_CODE_CONSTANTS_H_
