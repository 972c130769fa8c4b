/*
 * Holds the fixed name data for fifteen nations and hands it out as one read-only table. A nation
 * has six arrays, for given names, women's names, family names, towns, club words and league
 * tiers, and one row in profiles that points at them through s(), which drops the array length
 * from the type. nation_profiles() returns a span over that table, so a caller goes from a
 * nation's index to its row and on to the pools without copying text. The order of the rows
 * matters: the index constants in the static_assert and the nicknames in lang_db.cpp rely on it.
 */
#include "worldgen/nations.hpp"

#include <array>

namespace gamesave::worldgen {
namespace {

using SV = std::string_view;

// England
constexpr std::array<SV, 24> en_given{"Harry",  "Jack",  "Oliver", "George", "Charlie", "Thomas",
                                      "James",  "Jacob", "Alfie",  "Callum", "Reece",   "Daniel",
                                      "Jordan", "Luke",  "Kieran", "Mason",  "Nathan",  "Conor",
                                      "Samuel", "Ollie", "Ethan",  "Lewis",  "Aaron",   "Tyrone"};
// The length is written out by hand in these arrays. A name too many does not compile, but a name
// too few leaves an empty view at the end of the list, so change the number together with the
// names.
constexpr std::array<SV, 16> en_women{"Lucy",  "Millie",  "Ella",   "Leah",  "Beth", "Amelia",
                                      "Chloe", "Georgia", "Lauren", "Keira", "Jess", "Rachel",
                                      "Mary",  "Niamh",   "Grace",  "Esme"};
// Walker is a family name here and a given name in us_given, so the text alone does not tell which
// pool a name came from.
constexpr std::array<SV, 28> en_family{
    "Smith",   "Jones",  "Taylor", "Brown",    "Williams", "Wilson",   "Johnson",
    "Davies",  "Walker", "Wright", "Thompson", "White",    "Hughes",   "Edwards",
    "Green",   "Hall",   "Wood",   "Harris",   "Clarke",   "Jackson",  "Turner",
    "O'Brien", "Cooper", "Ward",   "Morgan",   "Bennett",  "Fletcher", "Hargreaves"};
constexpr std::array<SV, 20> en_towns{"Ashford",   "Bramley",  "Carlton",   "Dunmore",  "Eastleigh",
                                      "Fairhaven", "Grimsby",  "Hartwell",  "Ipswell",  "Kingsbury",
                                      "Lowestead", "Marston",  "Northam",   "Oakham",   "Penrith",
                                      "Redcliffe", "Stanmore", "Thornbury", "Wexcombe", "Yardley"};
constexpr std::array<SV, 8> en_words{"United",   "City",   "Town",      "Rovers",
                                     "Athletic", "Albion", "Wanderers", "County"};
// Tiers run from the top division down, so position 0 is the highest league. The second string,
// "Premier League", is also the second string in ca_tiers; the first string is what tells the two
// leagues apart.
constexpr std::array<LeagueTier, 4> en_tiers{{{"English Premier League", "Premier League", 20},
                                              {"Championship", "Championship", 24},
                                              {"League One", "League One", 24},
                                              {"League Two", "League Two", 24}}};

// USA
constexpr std::array<SV, 20> us_given{"Tyler",   "Christian", "Weston", "Brenden", "Gio",
                                      "Josh",    "Landon",    "Clint",  "DeAndre", "Jesús",
                                      "Ricardo", "Matt",      "Zack",   "Walker",  "Miles",
                                      "Cade",    "Tanner",    "Malik",  "Diego",   "Brandon"};
constexpr std::array<SV, 12> us_women{"Megan",   "Alex",  "Mallory", "Sophia",
                                      "Trinity", "Rose",  "Crystal", "Lindsey",
                                      "Emily",   "Naomi", "Ashley",  "Kristie"};
// Garcia, Lopez and Martinez are spelled without accents here, while es_family has García, López
// and Martínez. Compared as bytes these are different names.
constexpr std::array<SV, 20> us_family{"Anderson", "Baker",  "Carter",  "Coleman",  "Foster",
                                       "Garcia",   "Hayes",  "Jenkins", "Kelly",    "Lopez",
                                       "Martinez", "Nelson", "Ortiz",   "Parker",   "Reed",
                                       "Roldán",   "Peña",   "Miller",  "Sullivan", "Whitaker"};
constexpr std::array<SV, 20> us_towns{
    "Austin",  "Boston",   "Charlotte",    "Denver",   "El Paso",    "Fresno",  "Glendale",
    "Houston", "Irvine",   "Jacksonville", "Kansas",   "Louisville", "Memphis", "Nashville",
    "Omaha",   "Portland", "Raleigh",      "San José", "Tucson",     "Wichita"};
constexpr std::array<SV, 6> us_words{"FC", "SC", "United", "Athletic", "Rangers", "Republic"};
// There are two tiers here against four for England. The span in the profile carries its own
// length, so take the number of tiers from it and do not assume one.
constexpr std::array<LeagueTier, 2> us_tiers{
    {{"Major League Soccer", "MLS", 29}, {"USL Championship", "USL", 24}}};

// Canada
constexpr std::array<SV, 12> ca_given{"Adrien", "Jonathan", "Owen",   "Ethan", "Stephen", "Milan",
                                      "Richie", "Kamal",    "Ismaël", "Noah",  "Liam",    "Théo"};
constexpr std::array<SV, 8> ca_women{"Christine", "Kadeisha", "Jessie",  "Ashley",
                                     "Sophie",    "Janine",   "Évelyne", "Quinn"};
constexpr std::array<SV, 14> ca_family{"Campbell", "Roy",     "Lavoie",   "MacDonald", "Bouchard",
                                       "Morin",    "Leblanc", "Miller",   "Koné",      "Fortin",
                                       "Tremblay", "Gagnon",  "Bélanger", "Côté"};
// A size() on these views counts bytes: "Montréal" has 8 letters and 9 bytes.
constexpr std::array<SV, 12> ca_towns{"Toronto",  "Montréal", "Vancouver", "Calgary",
                                      "Edmonton", "Ottawa",   "Halifax",   "Winnipeg",
                                      "Québec",   "Victoria", "Hamilton",  "Regina"};
constexpr std::array<SV, 4> ca_words{"FC", "SC", "Athletic", "United"};
// Three braces open a tier list: one for std::array, one for the array inside it, and one for the
// first LeagueTier. The shape stays the same when a tier is added, with the new entry after a
// comma inside the second pair.
constexpr std::array<LeagueTier, 1> ca_tiers{{{"Canadian Premier League", "Premier League", 8}}};

// Spain
constexpr std::array<SV, 20> es_given{"Álvaro", "Sergio",  "Íñigo",   "Rodrigo", "Pedro",
                                      "Raúl",   "Adrián",  "Joaquín", "Martín",  "Nicolás",
                                      "Dani",   "Pablo",   "Jesús",   "Andrés",  "Víctor",
                                      "Ángel",  "Gonzalo", "Fermín",  "Aitor",   "Óscar"};
constexpr std::array<SV, 12> es_women{"Alexia", "Aitana", "Irene", "Jennifer", "Mariona", "Olga",
                                      "Salma",  "Teresa", "Laia",  "Lucía",    "Inés",    "Ona"};
// Several names return in mx_family, among them Jiménez, Álvarez and Sánchez, so a family name
// does not settle the nation.
constexpr std::array<SV, 20> es_family{"García",   "Fernández", "González",  "Rodríguez", "López",
                                       "Martínez", "Sánchez",   "Pérez",     "Gómez",     "Martín",
                                       "Jiménez",  "Ruiz",      "Hernández", "Díaz",      "Muñoz",
                                       "Álvarez",  "Romero",    "Iñíguez",   "Núñez",     "Ibáñez"};
// León is in mx_towns too, so a town name is not unique across nations and needs its nation beside
// it.
constexpr std::array<SV, 16> es_towns{
    "Almería", "Cádiz", "Córdoba",  "Málaga",   "León",   "Logroño", "Ávila", "Cáceres",
    "Gijón",   "Jaén",  "Alcorcón", "Móstoles", "Huesca", "Elche",   "Vigo",  "Getafe"};
constexpr std::array<SV, 6> es_words{"CF", "CD", "UD", "Real", "Atlético", "Deportivo"};
// The first and second string of a tier are the same text here. Both are still filled in, so the
// second string is never empty in these tables.
constexpr std::array<LeagueTier, 2> es_tiers{
    {{"Primera División", "Primera División", 20}, {"Segunda División", "Segunda División", 22}}};

// Germany
constexpr std::array<SV, 18> de_given{
    "Lukas",  "Jonas", "Leon", "Niklas", "Florian", "Jürgen", "Maximilian", "Kai",      "Joshua",
    "Tobias", "Mats",  "Jörg", "Sören",  "Björn",   "Timo",   "Jamal",      "Benedikt", "Toni"};
constexpr std::array<SV, 10> de_women{"Alexandra", "Lena", "Giulia", "Klara", "Sydney",
                                      "Merle",     "Lea",  "Sjoeke", "Jule",  "Käthe"};
// Großmann holds an ß, which full Unicode case mapping turns into SS, so upper-casing this name
// can change its number of letters.
constexpr std::array<SV, 20> de_family{"Müller",   "Schmidt", "Schneider", "Fischer",  "Weber",
                                       "Meyer",    "Wagner",  "Becker",    "Schäfer",  "Köhler",
                                       "Großmann", "Günther", "Brückner",  "Öztürk",   "Krüger",
                                       "Hoffmann", "Wolf",    "Hartmann",  "Schröder", "Böhm"};
constexpr std::array<SV, 16> de_towns{"Mönchengladbach", "Fürth",      "Köln",      "Nürnberg",
                                      "München",         "Düsseldorf", "Lübeck",    "Würzburg",
                                      "Saarbrücken",     "Osnabrück",  "Bielefeld", "Kassel",
                                      "Rostock",         "Aachen",     "Essen",     "Jena"};
// SpVgg and VfB mix upper and lower case and have to be used as written; recasing them would
// change the name.
constexpr std::array<SV, 6> de_words{"FC", "SV", "VfB", "Borussia", "Eintracht", "SpVgg"};
// The two names differ just by the leading "2. ", so a substring search for "Bundesliga" finds
// both. Compare the whole string to tell them apart. Given these names, abbreviation() in
// lang_db.cpp returns "B" and "2B".
constexpr std::array<LeagueTier, 2> de_tiers{
    {{"Bundesliga", "Bundesliga", 18}, {"2. Bundesliga", "2. Bundesliga", 18}}};

// France
constexpr std::array<SV, 18> fr_given{"Mathis",  "Antoine", "Olivier", "Théo",   "Aurélien",
                                      "Eduardo", "Ousmane", "Jérémy",  "Benoît", "Raphaël",
                                      "Hugo",    "Jules",   "Mathéo",  "Noël",   "Loïc",
                                      "Gaëtan",  "Régis",   "Désiré"};
constexpr std::array<SV, 10> fr_women{"Wendie",   "Eugénie", "Kadidiatou", "Grace",    "Sakina",
                                      "Amandine", "Élisa",   "Maëlle",     "Clémence", "Selma"};
// Benoît is a family name here and a given name in fr_given, so drawing from both pools can give
// the same word twice.
constexpr std::array<SV, 18> fr_family{"Martin",    "Bernard",   "Dubois",  "Thomas",  "Robert",
                                       "Lefèvre",   "Girard",    "Moreau",  "Lambert", "Fontaine",
                                       "Rousseau",  "Faure",     "Mercier", "Blanc",   "Garnier",
                                       "Chevalier", "Châtelain", "Benoît"};
constexpr std::array<SV, 14> fr_towns{"Besançon",  "Orléans",     "Nîmes",   "Béziers", "Angoulême",
                                      "Périgueux", "Châteauroux", "Évian",   "Sète",    "Troyes",
                                      "Amiens",    "Caen",        "Le Mans", "Brest"};
constexpr std::array<SV, 5> fr_words{"FC", "AS", "Olympique", "Stade", "US"};
// abbreviation() takes a digit after a space as an initial, so these names give "L1" and "L2" and
// stay distinct.
constexpr std::array<LeagueTier, 2> fr_tiers{
    {{"Ligue 1", "Ligue 1", 18}, {"Ligue 2", "Ligue 2", 18}}};

// Brazil
constexpr std::array<SV, 18> br_given{
    "João",   "Gabriel", "Vitor",  "Lucas",  "Thiago", "Rodrigo", "Éder",   "Marcos",   "Antônio",
    "Caíque", "Fábio",   "Otávio", "Cássio", "Júlio",  "Luíz",    "Rafael", "Henrique", "Estêvão"};
constexpr std::array<SV, 10> br_women{"Mariana", "Débora", "Kerolin", "Lorena", "Tamires",
                                      "Adriana", "Gabi",   "Letícia", "Ary",    "Bia"};
constexpr std::array<SV, 18> br_family{"Silva",    "Santos",  "Oliveira",  "Souza",   "Conceição",
                                       "Pereira",  "Araújo",  "Gonçalves", "Moreira", "Guimarães",
                                       "Simões",   "Brandão", "Falcão",    "Romão",   "Ribeiro",
                                       "Carvalho", "Andrade", "Gabriel"};
// Vitória is a town here and a club word in pt_words, with the same bytes.
constexpr std::array<SV, 14> br_towns{"São Paulo",     "Goiânia", "Belém",    "Maceió",  "Cuiabá",
                                      "Florianópolis", "Vitória", "Macaé",    "Itajubá", "Niterói",
                                      "Ribeirão",      "Paraná",  "Criciúma", "Chapecó"};
// "Esporte Clube" is one entry made of two words, the one club word in these tables that holds a
// space.
constexpr std::array<SV, 5> br_words{"EC", "FC", "Esporte Clube", "Atlético", "SC"};
// The league names differ in the last character alone, so cutting them short would make the two
// tiers look the same.
constexpr std::array<LeagueTier, 2> br_tiers{
    {{"Série A", "Série A", 20}, {"Série B", "Série B", 20}}};

// Norway
constexpr std::array<SV, 14> no_given{"Martin", "Eirik",   "Ørjan",      "Sander",     "Jørgen",
                                      "Håkon",  "Øystein", "Kristoffer", "Aleksander", "Bjørn",
                                      "Ståle",  "Fredrik", "Tørres",     "Ola"};
constexpr std::array<SV, 8> no_women{"Ada",    "Caroline", "Guro", "Frida",
                                     "Ingrid", "Tuva",     "Åsa",  "Sigrún"};
constexpr std::array<SV, 14> no_family{"Hansen",    "Østby",   "Berge",  "Sørensen",  "Nyland",
                                       "Østerberg", "Ajer",    "Strand", "Solbakken", "Aasgaard",
                                       "Bjørkan",   "Thorsby", "Hæstad", "Lie"};
constexpr std::array<SV, 10> no_towns{"Bodø",       "Tromsø",       "Ålesund",   "Strømsgodset",
                                      "Lillestrøm", "Kristiansund", "Sarpsborg", "Haugesund",
                                      "Molde",      "Brann"};
// Ten towns and three words allow 30 different pairs, against 160 from the English lists, so
// shortening either list here costs variety quickly.
constexpr std::array<SV, 3> no_words{"FK", "IL", "BK"};
constexpr std::array<LeagueTier, 1> no_tiers{{{"Eliteserien", "Eliteserien", 16}}};

// Japan (names in Japanese script)
constexpr std::array<SV, 12> jp_given{"翔太", "大輝", "拓海", "健太", "蓮",   "悠真",
                                      "陸",   "颯太", "湊",   "大和", "海斗", "航"};
// These characters take three bytes each in UTF-8, so "さくら" is 9 bytes and "葵" is 3. Cutting a
// name at a byte count could split a character.
constexpr std::array<SV, 8> jp_women{"美咲", "さくら", "陽菜", "結衣", "葵", "凛", "真央", "楓"};
constexpr std::array<SV, 14> jp_family{"佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "山本",
                                       "中村", "小林", "加藤", "吉田", "山田", "松本", "井上"};
// Towns and club words are in Latin script although the names of people are not, so text in both
// scripts occurs within one nation. The Serbian lists do the same.
constexpr std::array<SV, 12> jp_towns{"Sapporo", "Sendai",   "Kashima",   "Urawa",
                                      "Kashiwa", "Kawasaki", "Yokohama",  "Shimizu",
                                      "Nagoya",  "Gamba",    "Hiroshima", "Fukuoka"};
constexpr std::array<SV, 3> jp_words{"FC", "SC", "United"};
// abbreviation() gives "JL" for this name, not "J1": the digit follows a letter and so starts no
// word.
constexpr std::array<LeagueTier, 1> jp_tiers{{{"J1 League", "J1", 20}}};

// Serbia (Cyrillic)
constexpr std::array<SV, 12> rs_given{"Душан",  "Александар", "Никола", "Лазар",
                                      "Сергеј", "Филип",      "Стефан", "Милош",
                                      "Урош",   "Вања",       "Марко",  "Немања"};
// Cyrillic letters have their own code points and take two bytes each, so "Сара" is 8 bytes long
// and never equals the Latin "Sara" in is_women.
constexpr std::array<SV, 6> rs_women{"Јелена", "Милица", "Ана", "Тијана", "Драгана", "Сара"};
constexpr std::array<SV, 12> rs_family{"Петровић", "Обрадовић", "Николић",  "Марковић",
                                       "Костић",   "Павловић",  "Живковић", "Лукић",
                                       "Илић",     "Јовић",     "Ђорђевић", "Станковић"};
constexpr std::array<SV, 10> rs_towns{"Beograd", "Novi Sad", "Niš",      "Kragujevac", "Subotica",
                                      "Čačak",   "Šabac",    "Kraljevo", "Zrenjanin",  "Užice"};
constexpr std::array<SV, 3> rs_words{"FK", "OFK", "Radnički"};
constexpr std::array<LeagueTier, 1> rs_tiers{{{"Superliga Srbije", "Superliga", 16}}};

// Poland
constexpr std::array<SV, 12> pl_given{"Łukasz",     "Wojciech",   "Jakub",     "Piotr",
                                      "Mateusz",    "Michał",     "Krzysztof", "Kamil",
                                      "Bartłomiej", "Przemysław", "Paweł",     "Grzegorz"};
constexpr std::array<SV, 6> pl_women{"Ewa",      "Małgorzata", "Agnieszka",
                                     "Weronika", "Zofia",      "Natalia"};
// Names such as Kowalski and Kamiński are in the masculine form. A nation has one family list,
// with no separate women's forms.
constexpr std::array<SV, 12> pl_family{"Kowalski",  "Wiśniewski", "Zając",    "Dąbrowski",
                                       "Kamiński",  "Woźniak",    "Bednarek", "Piątek",
                                       "Świderski", "Kaczmarek",  "Wróbel",   "Żurkowski"};
// In "Łódź" three of the four letters take two bytes, 7 in total, so a limit counted in bytes is
// reached sooner than one counted in letters.
constexpr std::array<SV, 10> pl_towns{"Łódź",      "Kraków",   "Gdańsk", "Wrocław", "Poznań",
                                      "Białystok", "Szczecin", "Lubin",  "Płock",   "Zabrze"};
constexpr std::array<SV, 4> pl_words{"KS", "Lech", "Wisła", "Górnik"};
constexpr std::array<LeagueTier, 1> pl_tiers{{{"Ekstraklasa", "Ekstraklasa", 18}}};

// Türkiye
constexpr std::array<SV, 12> tr_given{"Arda", "Hakan", "Çağlar", "İlkay", "Kerem", "Barış",
                                      "Oğuz", "Ferdi", "Mert",   "Yusuf", "Cenk",  "Emre"};
// İpek starts with the dotted capital İ, a different letter from I. Case mapping that ignores the
// language does not turn it into a plain i, so compare these names as stored.
constexpr std::array<SV, 6> tr_women{"Didem", "Ebru", "Gülbin", "Yağmur", "İpek", "Şeyma"};
constexpr std::array<SV, 12> tr_family{"Aydın", "Çelik", "Şimşek", "Doğan", "Öztürk", "Yılmaz",
                                       "Kılıç", "Özcan", "Arslan", "Koç",   "Şahin",  "Ünal"};
constexpr std::array<SV, 10> tr_towns{"İstanbul", "İzmir", "Eskişehir", "Gaziantep", "Kayseri",
                                      "Muğla",    "Çorum", "Sivas",     "Trabzon",   "Konya"};
constexpr std::array<SV, 3> tr_words{"SK", "Spor", "FK"};
constexpr std::array<LeagueTier, 1> tr_tiers{{{"Süper Lig", "Süper Lig", 19}}};

// Iceland
constexpr std::array<SV, 10> is_given{"Einar",     "Jóhann",  "Arnar", "Hörður", "Þórir",
                                      "Guðmundur", "Sverrir", "Rúnar", "Ísak",   "Ólafur"};
constexpr std::array<SV, 6> is_women{"Sara", "Glódís", "Dagný", "Sveindís", "Þórdís", "Hlín"};
// The ten names all end in -son and serve as an ordinary family pool; there are no -dóttir forms.
constexpr std::array<SV, 10> is_family{"Sigurðsson", "Guðmundsson",  "Gunnarsson", "Þórðarson",
                                       "Jónsson",    "Hallfreðsson", "Bergsson",   "Björnsson",
                                       "Skúlason",   "Ingason"};
constexpr std::array<SV, 8> is_towns{"Reykjavík", "Akureyri", "Kópavogur",  "Hafnarfjörður",
                                     "Garðabær",  "Keflavík", "Ísafjörður", "Selfoss"};
constexpr std::array<SV, 3> is_words{"ÍF", "UMF", "KR"};
// The name is a single word, so abbreviation() returns just "Ú", one character of two bytes.
constexpr std::array<LeagueTier, 1> is_tiers{{{"Úrvalsdeild", "Úrvalsdeild", 12}}};

// Mexico
constexpr std::array<SV, 12> mx_given{"Iván",      "Rubén", "Emilio",   "Andrés",
                                      "Guillermo", "Hugo",  "Cristian", "Jesús",
                                      "Sebastián", "Ángel", "Efraín",   "Érick"};
constexpr std::array<SV, 6> mx_women{"Charlyn",    "Kenti",  "Lizbeth",
                                     "Jacqueline", "Rebeca", "Nancy"};
constexpr std::array<SV, 12> mx_family{"Ramírez", "Jiménez", "Álvarez", "Castillo",
                                       "Morales", "Herrera", "Montes",  "Giménez",
                                       "Vásquez", "Peña",    "Pineda",  "Sánchez"};
constexpr std::array<SV, 10> mx_towns{"Querétaro", "Mazatlán", "León",     "Toluca",  "Puebla",
                                      "Tijuana",   "Mérida",   "Culiacán", "Pachuca", "Celaya"};
constexpr std::array<SV, 4> mx_words{"FC", "Club", "Atlético", "Deportivo"};
constexpr std::array<LeagueTier, 1> mx_tiers{{{"Liga MX", "Liga MX", 18}}};

// Portugal
constexpr std::array<SV, 12> pt_given{"João",  "Bernardo", "Rúben", "Gonçalo", "Diogo", "Nuno",
                                      "Vítor", "Rafael",   "Tomás", "Simão",   "Fábio", "António"};
constexpr std::array<SV, 6> pt_women{"Jéssica", "Kika", "Andreia", "Tatiana", "Ana", "Inês"};
// Conceição, Gonçalves and Simões are in br_family too, so the Portuguese and Brazilian pools can
// yield the same family name.
constexpr std::array<SV, 12> pt_family{"Conceição", "Fernandes", "Gonçalves", "Guerreiro",
                                       "Lopes",     "Marques",   "Nogueira",  "Pinto",
                                       "Rocha",     "Simões",    "Tavares",   "Brás"};
constexpr std::array<SV, 10> pt_towns{"Guimarães", "Famalicão", "Vizela", "Estoril", "Arouca",
                                      "Portimão",  "Chaves",    "Braga",  "Setúbal", "Faro"};
constexpr std::array<SV, 4> pt_words{"FC", "SC", "CD", "Vitória"};
constexpr std::array<LeagueTier, 1> pt_tiers{{{"Primeira Liga", "Primeira Liga", 18}}};

// Turns an array of whatever length into a span of its element type, so 24 English given names and
// 10 Icelandic ones fit the same field. The span only borrows: the array must outlive it, which
// holds for the namespace-scope arrays here, while a temporary passed in would leave it dangling.
template <class A>
constexpr std::span<const typename A::value_type> s(const A& a) {
  return {a.data(), a.size()};
}

// Rows are found by position: 0 is England, 3 Spain, 14 Portugal. lang_db.cpp reads the row at a
// nation's index and pairs it with the nickname at the same position, so a row inserted in the
// middle shifts both; append new nations at the end and extend NICKNAMES with them. Within a row
// the pools come in the order given, women, family, towns, words, tiers. The first five share one
// type, so two of them swapped would still compile.
constexpr std::array<NationProfile, 15> profiles{{
    {"England", "England", "ENG", "English", 16, s(en_given), s(en_women), s(en_family),
     s(en_towns), s(en_words), s(en_tiers)},
    {"United States", "USA", "USA", "American", 8, s(us_given), s(us_women), s(us_family),
     s(us_towns), s(us_words), s(us_tiers)},
    {"Canada", "Canada", "CAN", "Canadian", 3, s(ca_given), s(ca_women), s(ca_family), s(ca_towns),
     s(ca_words), s(ca_tiers)},
    {"Spain", "Spain", "ESP", "Spanish", 10, s(es_given), s(es_women), s(es_family), s(es_towns),
     s(es_words), s(es_tiers)},
    {"Germany", "Germany", "GER", "German", 10, s(de_given), s(de_women), s(de_family), s(de_towns),
     s(de_words), s(de_tiers)},
    {"France", "France", "FRA", "French", 9, s(fr_given), s(fr_women), s(fr_family), s(fr_towns),
     s(fr_words), s(fr_tiers)},
    {"Brazil", "Brazil", "BRA", "Brazilian", 9, s(br_given), s(br_women), s(br_family), s(br_towns),
     s(br_words), s(br_tiers)},
    {"Norway", "Norway", "NOR", "Norwegian", 4, s(no_given), s(no_women), s(no_family), s(no_towns),
     s(no_words), s(no_tiers)},
    {"Japan", "Japan", "JPN", "Japanese", 5, s(jp_given), s(jp_women), s(jp_family), s(jp_towns),
     s(jp_words), s(jp_tiers)},
    {"Serbia", "Serbia", "SRB", "Serbian", 4, s(rs_given), s(rs_women), s(rs_family), s(rs_towns),
     s(rs_words), s(rs_tiers)},
    {"Poland", "Poland", "POL", "Polish", 4, s(pl_given), s(pl_women), s(pl_family), s(pl_towns),
     s(pl_words), s(pl_tiers)},
    {"Türkiye", "Türkiye", "TUR", "Turkish", 5, s(tr_given), s(tr_women), s(tr_family), s(tr_towns),
     s(tr_words), s(tr_tiers)},
    {"Iceland", "Iceland", "ISL", "Icelandic", 2, s(is_given), s(is_women), s(is_family),
     s(is_towns), s(is_words), s(is_tiers)},
    {"Mexico", "Mexico", "MEX", "Mexican", 5, s(mx_given), s(mx_women), s(mx_family), s(mx_towns),
     s(mx_words), s(mx_tiers)},
    {"Portugal", "Portugal", "POR", "Portuguese", 5, s(pt_given), s(pt_women), s(pt_family),
     s(pt_towns), s(pt_words), s(pt_tiers)},
}};

// Compares six index constants with the abbreviation in their row at compile time, so moving one
// of those rows stops the build. The other nine rows are not compared: Spain and Germany swapped
// would still compile, so keep their order by hand.
static_assert(profiles[ENGLAND].abbreviation == "ENG" && profiles[USA].abbreviation == "USA" &&
              profiles[CANADA].abbreviation == "CAN" && profiles[SERBIA].abbreviation == "SRB" &&
              profiles[NORWAY].abbreviation == "NOR" && profiles[ICELAND].abbreviation == "ISL");

}  // namespace

// The span covers constant data that lives as long as the program, so it can be kept or copied
// without allocation. Its size is 15; check an index against it before use, as encode_lang_db()
// does.
std::span<const NationProfile> nation_profiles() {
  return {profiles.data(), profiles.size()};
}

}  // namespace gamesave::worldgen
