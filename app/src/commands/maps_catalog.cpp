// The map catalog built into the program: the 86 regions of the map server's catalog of
// the date in "built", in the server's order with their names and districts.
//
// Sizes, digests and bounds belong to the server's catalog of that date. Where they are
// not known here the region carries size 0 and an empty digest (and zero bounds): such a
// region cannot be checked after a download, so it must come from a refreshed catalog
// first. Replace this text by the server's regions.json of a release, byte for byte.

#include <string_view>

namespace gas_app::commands::maps {

// Hands out a view of a string literal, which has static storage, so the pointer stays valid for
// the whole run and callers neither free nor copy it. Nothing is parsed or checked here: a missing
// comma or bracket in the text still compiles and shows only when the text is parsed as JSON at
// run time. The length is fixed at compile time, so repeated calls cost no scan and no allocation.
std::string_view builtin_catalog_text() {
    // The raw literal starts right after the opening parenthesis and ends only at the closing one
    // followed by json and a quote, so quotes and line breaks need no escapes, but that closing
    // sequence must not occur inside the text. The names are non-ASCII and keep the compiler's
    // narrow encoding, so the build has to treat it as UTF-8. Bounds run longitude, latitude,
    // longitude, latitude, lower corner first: "moscow" spans 35.1248 to 40.2559 east and 54.1951
    // to 57.0015 north. The region "chukotka" spans -180.05 to 180.05 because it lies across the
    // 180th meridian. Each "file" is the id plus ".pmtiles".
    static constexpr std::string_view text = R"json({
 "version": 1,
 "built": "2026-09-24",
 "source": "",
 "attribution": "© участники OpenStreetMap",
 "regions": [
  {
   "id": "belgorod",
   "name": "Белгородская область",
   "district": "Центральный",
   "file": "belgorod.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "bryansk",
   "name": "Брянская область",
   "district": "Центральный",
   "file": "bryansk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "vladimir",
   "name": "Владимирская область",
   "district": "Центральный",
   "file": "vladimir.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "voronezh",
   "name": "Воронежская область",
   "district": "Центральный",
   "file": "voronezh.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "ivanovo",
   "name": "Ивановская область",
   "district": "Центральный",
   "file": "ivanovo.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "kaluga",
   "name": "Калужская область",
   "district": "Центральный",
   "file": "kaluga.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "kostroma",
   "name": "Костромская область",
   "district": "Центральный",
   "file": "kostroma.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "kursk",
   "name": "Курская область",
   "district": "Центральный",
   "file": "kursk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "lipetsk",
   "name": "Липецкая область",
   "district": "Центральный",
   "file": "lipetsk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "moscow",
   "name": "Москва и Московская область",
   "district": "Центральный",
   "file": "moscow.pmtiles",
   "size": 204195738,
   "sha256": "",
   "bounds": [
    35.1248,
    54.1951,
    40.2559,
    57.0015
   ],
   "maxzoom": 14
  },
  {
   "id": "orel",
   "name": "Орловская область",
   "district": "Центральный",
   "file": "orel.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "ryazan",
   "name": "Рязанская область",
   "district": "Центральный",
   "file": "ryazan.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "smolensk",
   "name": "Смоленская область",
   "district": "Центральный",
   "file": "smolensk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "tambov",
   "name": "Тамбовская область",
   "district": "Центральный",
   "file": "tambov.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "tver",
   "name": "Тверская область",
   "district": "Центральный",
   "file": "tver.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "tula",
   "name": "Тульская область",
   "district": "Центральный",
   "file": "tula.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "yaroslavl",
   "name": "Ярославская область",
   "district": "Центральный",
   "file": "yaroslavl.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "karelia",
   "name": "Республика Карелия",
   "district": "Северо-Западный",
   "file": "karelia.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "komi",
   "name": "Республика Коми",
   "district": "Северо-Западный",
   "file": "komi.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "arkhangelsk",
   "name": "Архангельская область",
   "district": "Северо-Западный",
   "file": "arkhangelsk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "nenets",
   "name": "Ненецкий автономный округ",
   "district": "Северо-Западный",
   "file": "nenets.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "vologda",
   "name": "Вологодская область",
   "district": "Северо-Западный",
   "file": "vologda.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "kaliningrad",
   "name": "Калининградская область",
   "district": "Северо-Западный",
   "file": "kaliningrad.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "spb",
   "name": "Санкт-Петербург и Ленинградская область",
   "district": "Северо-Западный",
   "file": "spb.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "murmansk",
   "name": "Мурманская область",
   "district": "Северо-Западный",
   "file": "murmansk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "novgorod",
   "name": "Новгородская область",
   "district": "Северо-Западный",
   "file": "novgorod.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "pskov",
   "name": "Псковская область",
   "district": "Северо-Западный",
   "file": "pskov.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "adygea",
   "name": "Республика Адыгея",
   "district": "Южный",
   "file": "adygea.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "kalmykia",
   "name": "Республика Калмыкия",
   "district": "Южный",
   "file": "kalmykia.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "krasnodar",
   "name": "Краснодарский край",
   "district": "Южный",
   "file": "krasnodar.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "astrakhan",
   "name": "Астраханская область",
   "district": "Южный",
   "file": "astrakhan.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "volgograd",
   "name": "Волгоградская область",
   "district": "Южный",
   "file": "volgograd.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "rostov",
   "name": "Ростовская область",
   "district": "Южный",
   "file": "rostov.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "crimea",
   "name": "Республика Крым и Севастополь",
   "district": "Южный",
   "file": "crimea.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "dpr",
   "name": "Донецкая Народная Республика",
   "district": "Южный",
   "file": "dpr.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "lpr",
   "name": "Луганская Народная Республика",
   "district": "Южный",
   "file": "lpr.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "zaporozhye",
   "name": "Запорожская область",
   "district": "Южный",
   "file": "zaporozhye.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "kherson",
   "name": "Херсонская область",
   "district": "Южный",
   "file": "kherson.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "dagestan",
   "name": "Республика Дагестан",
   "district": "Северо-Кавказский",
   "file": "dagestan.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "ingushetia",
   "name": "Республика Ингушетия",
   "district": "Северо-Кавказский",
   "file": "ingushetia.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "kbr",
   "name": "Кабардино-Балкарская Республика",
   "district": "Северо-Кавказский",
   "file": "kbr.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "kchr",
   "name": "Карачаево-Черкесская Республика",
   "district": "Северо-Кавказский",
   "file": "kchr.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "north-ossetia",
   "name": "Республика Северная Осетия — Алания",
   "district": "Северо-Кавказский",
   "file": "north-ossetia.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "chechnya",
   "name": "Чеченская Республика",
   "district": "Северо-Кавказский",
   "file": "chechnya.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "stavropol",
   "name": "Ставропольский край",
   "district": "Северо-Кавказский",
   "file": "stavropol.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "bashkortostan",
   "name": "Республика Башкортостан",
   "district": "Приволжский",
   "file": "bashkortostan.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "mari-el",
   "name": "Республика Марий Эл",
   "district": "Приволжский",
   "file": "mari-el.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "mordovia",
   "name": "Республика Мордовия",
   "district": "Приволжский",
   "file": "mordovia.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "tatarstan",
   "name": "Республика Татарстан",
   "district": "Приволжский",
   "file": "tatarstan.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "udmurtia",
   "name": "Удмуртская Республика",
   "district": "Приволжский",
   "file": "udmurtia.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "chuvashia",
   "name": "Чувашская Республика",
   "district": "Приволжский",
   "file": "chuvashia.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "perm",
   "name": "Пермский край",
   "district": "Приволжский",
   "file": "perm.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "kirov",
   "name": "Кировская область",
   "district": "Приволжский",
   "file": "kirov.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "nizhny-novgorod",
   "name": "Нижегородская область",
   "district": "Приволжский",
   "file": "nizhny-novgorod.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "orenburg",
   "name": "Оренбургская область",
   "district": "Приволжский",
   "file": "orenburg.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "penza",
   "name": "Пензенская область",
   "district": "Приволжский",
   "file": "penza.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "samara",
   "name": "Самарская область",
   "district": "Приволжский",
   "file": "samara.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "saratov",
   "name": "Саратовская область",
   "district": "Приволжский",
   "file": "saratov.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "ulyanovsk",
   "name": "Ульяновская область",
   "district": "Приволжский",
   "file": "ulyanovsk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "kurgan",
   "name": "Курганская область",
   "district": "Уральский",
   "file": "kurgan.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "sverdlovsk",
   "name": "Свердловская область",
   "district": "Уральский",
   "file": "sverdlovsk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "tyumen",
   "name": "Тюменская область",
   "district": "Уральский",
   "file": "tyumen.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "khmao",
   "name": "Ханты-Мансийский автономный округ — Югра",
   "district": "Уральский",
   "file": "khmao.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "yanao",
   "name": "Ямало-Ненецкий автономный округ",
   "district": "Уральский",
   "file": "yanao.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "chelyabinsk",
   "name": "Челябинская область",
   "district": "Уральский",
   "file": "chelyabinsk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "altai-republic",
   "name": "Республика Алтай",
   "district": "Сибирский",
   "file": "altai-republic.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "tuva",
   "name": "Республика Тыва",
   "district": "Сибирский",
   "file": "tuva.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "khakassia",
   "name": "Республика Хакасия",
   "district": "Сибирский",
   "file": "khakassia.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "altai-krai",
   "name": "Алтайский край",
   "district": "Сибирский",
   "file": "altai-krai.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "krasnoyarsk",
   "name": "Красноярский край",
   "district": "Сибирский",
   "file": "krasnoyarsk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "irkutsk",
   "name": "Иркутская область",
   "district": "Сибирский",
   "file": "irkutsk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "kemerovo",
   "name": "Кемеровская область — Кузбасс",
   "district": "Сибирский",
   "file": "kemerovo.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "novosibirsk",
   "name": "Новосибирская область",
   "district": "Сибирский",
   "file": "novosibirsk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "omsk",
   "name": "Омская область",
   "district": "Сибирский",
   "file": "omsk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "tomsk",
   "name": "Томская область",
   "district": "Сибирский",
   "file": "tomsk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "buryatia",
   "name": "Республика Бурятия",
   "district": "Дальневосточный",
   "file": "buryatia.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "yakutia",
   "name": "Республика Саха (Якутия)",
   "district": "Дальневосточный",
   "file": "yakutia.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "zabaykalsky",
   "name": "Забайкальский край",
   "district": "Дальневосточный",
   "file": "zabaykalsky.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "kamchatka",
   "name": "Камчатский край",
   "district": "Дальневосточный",
   "file": "kamchatka.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "primorsky",
   "name": "Приморский край",
   "district": "Дальневосточный",
   "file": "primorsky.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "khabarovsk",
   "name": "Хабаровский край",
   "district": "Дальневосточный",
   "file": "khabarovsk.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "amur",
   "name": "Амурская область",
   "district": "Дальневосточный",
   "file": "amur.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "magadan",
   "name": "Магаданская область",
   "district": "Дальневосточный",
   "file": "magadan.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "sakhalin",
   "name": "Сахалинская область",
   "district": "Дальневосточный",
   "file": "sakhalin.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "jewish",
   "name": "Еврейская автономная область",
   "district": "Дальневосточный",
   "file": "jewish.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    0,
    0,
    0,
    0
   ],
   "maxzoom": 14
  },
  {
   "id": "chukotka",
   "name": "Чукотский автономный округ",
   "district": "Дальневосточный",
   "file": "chukotka.pmtiles",
   "size": 0,
   "sha256": "",
   "bounds": [
    -180.05,
    61.7646,
    180.05,
    71.65
   ],
   "maxzoom": 14
  }
 ]
})json";
    // Copies only the pointer and length. The text ends at the last brace, without a newline, and
    // the view's length leaves out the literal's terminating zero.
    return text;
}

}  // namespace gas_app::commands::maps
