/*
 * Two constant tables, indexed by atomic number, answer every query here, and a hash map derived
 * from the first one turns symbols back into numbers. The plain lookups never fail: a number
 * outside the tables gives the placeholder row or a mass of 0, and an unknown symbol gives 0. The
 * two functions that check a caller's choice of element throw std::invalid_argument instead. The
 * symbol check builds on the tolerant lookup and then compares the spelling with the table, so the
 * map and the checks cannot disagree about which elements exist.
 */
#include "tarvelo/structure/element_table.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace tarvelo::core {
namespace {

// A row's position is its atomic number; the trailing numbers are only labels, so inserting or
// dropping a row shifts every element after it. Too many rows do not compile, but too few do: the
// tail is then zero-filled, and its null symbols would reach the std::string keys built in
// symbolMap.
constexpr std::array<Element, elementCount> elements{{
    {"X", 0.70f, {255, 105, 180}},   // 0
    {"H", 0.31f, {255, 255, 255}},   // 1
    {"He", 0.28f, {217, 255, 255}},  // 2
    {"Li", 1.28f, {204, 128, 255}},  // 3
    {"Be", 0.96f, {194, 255, 0}},    // 4
    {"B", 0.84f, {255, 181, 181}},   // 5
    {"C", 0.76f, {144, 144, 144}},   // 6
    {"N", 0.71f, {48, 80, 248}},     // 7
    {"O", 0.66f, {255, 13, 13}},     // 8
    {"F", 0.57f, {144, 224, 80}},    // 9
    {"Ne", 0.58f, {179, 227, 245}},  // 10
    {"Na", 1.66f, {171, 92, 242}},   // 11
    {"Mg", 1.41f, {138, 255, 0}},    // 12
    {"Al", 1.21f, {191, 166, 166}},  // 13
    {"Si", 1.11f, {240, 200, 160}},  // 14
    {"P", 1.07f, {255, 128, 0}},     // 15
    {"S", 1.05f, {255, 255, 48}},    // 16
    {"Cl", 1.02f, {31, 240, 31}},    // 17
    {"Ar", 1.06f, {128, 209, 227}},  // 18
    {"K", 2.03f, {143, 64, 212}},    // 19
    {"Ca", 1.76f, {61, 255, 0}},     // 20
    {"Sc", 1.70f, {230, 230, 230}},  // 21
    {"Ti", 1.60f, {191, 194, 199}},  // 22
    {"V", 1.53f, {166, 166, 171}},   // 23
    {"Cr", 1.39f, {138, 153, 199}},  // 24
    {"Mn", 1.39f, {156, 122, 199}},  // 25
    {"Fe", 1.32f, {224, 102, 51}},   // 26
    {"Co", 1.26f, {240, 144, 160}},  // 27
    {"Ni", 1.24f, {80, 208, 80}},    // 28
    {"Cu", 1.32f, {200, 128, 51}},   // 29
    {"Zn", 1.22f, {125, 128, 176}},  // 30
    {"Ga", 1.22f, {194, 143, 143}},  // 31
    {"Ge", 1.20f, {102, 143, 143}},  // 32
    {"As", 1.19f, {189, 128, 227}},  // 33
    {"Se", 1.20f, {255, 161, 0}},    // 34
    {"Br", 1.20f, {166, 41, 41}},    // 35
    {"Kr", 1.16f, {92, 184, 209}},   // 36
    {"Rb", 2.20f, {112, 46, 176}},   // 37
    {"Sr", 1.95f, {0, 255, 0}},      // 38
    {"Y", 1.90f, {148, 255, 255}},   // 39
    {"Zr", 1.75f, {148, 224, 224}},  // 40
    {"Nb", 1.64f, {115, 194, 201}},  // 41
    {"Mo", 1.54f, {84, 181, 181}},   // 42
    {"Tc", 1.47f, {59, 158, 158}},   // 43
    {"Ru", 1.46f, {36, 143, 143}},   // 44
    {"Rh", 1.42f, {10, 125, 140}},   // 45
    {"Pd", 1.39f, {0, 105, 133}},    // 46
    {"Ag", 1.45f, {192, 192, 192}},  // 47
    {"Cd", 1.44f, {255, 217, 143}},  // 48
    {"In", 1.42f, {166, 117, 115}},  // 49
    {"Sn", 1.39f, {102, 128, 128}},  // 50
    {"Sb", 1.39f, {158, 99, 181}},   // 51
    {"Te", 1.38f, {212, 122, 0}},    // 52
    {"I", 1.39f, {148, 0, 148}},     // 53
    {"Xe", 1.40f, {66, 158, 176}},   // 54
    {"Cs", 2.44f, {87, 23, 143}},    // 55
    {"Ba", 2.15f, {0, 201, 0}},      // 56
    {"La", 2.07f, {112, 212, 255}},  // 57
    {"Ce", 2.04f, {255, 255, 199}},  // 58
    {"Pr", 2.03f, {217, 255, 199}},  // 59
    {"Nd", 2.01f, {199, 255, 199}},  // 60
    {"Pm", 1.99f, {163, 255, 199}},  // 61
    {"Sm", 1.98f, {143, 255, 199}},  // 62
    {"Eu", 1.98f, {97, 255, 199}},   // 63
    {"Gd", 1.96f, {69, 255, 199}},   // 64
    {"Tb", 1.94f, {48, 255, 199}},   // 65
    {"Dy", 1.92f, {31, 255, 199}},   // 66
    {"Ho", 1.92f, {0, 255, 156}},    // 67
    {"Er", 1.89f, {0, 230, 117}},    // 68
    {"Tm", 1.90f, {0, 212, 82}},     // 69
    {"Yb", 1.87f, {0, 191, 56}},     // 70
    {"Lu", 1.87f, {0, 171, 36}},     // 71
    {"Hf", 1.75f, {77, 194, 255}},   // 72
    {"Ta", 1.70f, {77, 166, 255}},   // 73
    {"W", 1.62f, {33, 148, 214}},    // 74
    {"Re", 1.51f, {38, 125, 171}},   // 75
    {"Os", 1.44f, {38, 102, 150}},   // 76
    {"Ir", 1.41f, {23, 84, 135}},    // 77
    {"Pt", 1.36f, {208, 208, 224}},  // 78
    {"Au", 1.36f, {255, 209, 35}},   // 79
    {"Hg", 1.32f, {184, 184, 208}},  // 80
    {"Tl", 1.45f, {166, 84, 77}},    // 81
    {"Pb", 1.46f, {87, 89, 97}},     // 82
    {"Bi", 1.48f, {158, 79, 181}},   // 83
    {"Po", 1.40f, {171, 92, 0}},     // 84
    {"At", 1.50f, {117, 79, 69}},    // 85
    {"Rn", 1.50f, {66, 130, 150}},   // 86
    {"Fr", 2.60f, {66, 0, 102}},     // 87
    {"Ra", 2.21f, {0, 125, 0}},      // 88
    {"Ac", 2.15f, {112, 171, 250}},  // 89
    {"Th", 2.06f, {0, 186, 255}},    // 90
    {"Pa", 2.00f, {0, 161, 255}},    // 91
    {"U", 1.96f, {0, 143, 255}},     // 92
    {"Np", 1.90f, {0, 128, 255}},    // 93
    {"Pu", 1.87f, {0, 107, 255}},    // 94
    {"Am", 1.80f, {84, 92, 242}},    // 95
    {"Cm", 1.69f, {120, 92, 227}},   // 96
    {"Bk", 1.68f, {138, 79, 227}},   // 97
    {"Cf", 1.68f, {161, 54, 212}},   // 98
    {"Es", 1.65f, {179, 31, 212}},   // 99
    {"Fm", 1.67f, {179, 31, 186}},   // 100
    {"Md", 1.73f, {179, 13, 166}},   // 101
    {"No", 1.76f, {189, 13, 135}},   // 102
    {"Lr", 1.61f, {199, 0, 102}},    // 103
    {"Rf", 1.57f, {204, 0, 89}},     // 104
    {"Db", 1.49f, {209, 0, 79}},     // 105
    {"Sg", 1.43f, {217, 0, 69}},     // 106
    {"Bh", 1.41f, {224, 0, 56}},     // 107
    {"Hs", 1.34f, {230, 0, 46}},     // 108
    {"Mt", 1.29f, {235, 0, 38}},     // 109
    {"Ds", 1.28f, {158, 158, 163}},  // 110
    {"Rg", 1.21f, {158, 158, 163}},  // 111
    {"Cn", 1.22f, {158, 158, 163}},  // 112
    {"Nh", 1.36f, {158, 158, 163}},  // 113
    {"Fl", 1.43f, {158, 158, 163}},  // 114
    {"Mc", 1.62f, {158, 158, 163}},  // 115
    {"Lv", 1.75f, {158, 158, 163}},  // 116
    {"Ts", 1.65f, {158, 158, 163}},  // 117
    {"Og", 1.57f, {158, 158, 163}},  // 118
}};

// Parallel to `elements`: the same index must mean the same element in both. With twelve values to
// a line, Z = 17 is on the second line (17 / 12 = 1) at offset 5, which is 35.45. A value left out
// would shift the later masses and leave 0 at the end without a compile error.
constexpr std::array<double, elementCount> masses{{
    0.0,    1.008,  4.0026, 6.94,   9.0122, 10.81,  12.011, 14.007, 15.999, 18.998, 20.18,  22.99,
    24.305, 26.982, 28.085, 30.974, 32.06,  35.45,  39.95,  39.098, 40.078, 44.956, 47.867, 50.942,
    51.996, 54.938, 55.845, 58.933, 58.693, 63.546, 65.38,  69.723, 72.63,  74.922, 78.971, 79.904,
    83.798, 85.468, 87.62,  88.906, 91.224, 92.906, 95.95,  97.0,   101.07, 102.91, 106.42, 107.87,
    112.41, 114.82, 118.71, 121.76, 127.6,  126.9,  131.29, 132.91, 137.33, 138.91, 140.12, 140.91,
    144.24, 145.0,  150.36, 151.96, 157.25, 158.93, 162.5,  164.93, 167.26, 168.93, 173.05, 174.97,
    178.49, 180.95, 183.84, 186.21, 190.23, 192.22, 195.08, 196.97, 200.59, 204.38, 207.2,  208.98,
    209.0,  210.0,  222.0,  223.0,  226.0,  227.0,  232.04, 231.04, 238.03, 237.0,  244.0,  243.0,
    247.0,  247.0,  251.0,  252.0,  257.0,  258.0,  259.0,  266.0,  267.0,  268.0,  269.0,  270.0,
    269.0,  278.0,  281.0,  282.0,  285.0,  286.0,  289.0,  290.0,  293.0,  294.0,  294.0,
}};

// The keys are spelt exactly as in the table, so a caller has to bring its symbol into that
// capitalisation before searching.
const std::unordered_map<std::string, std::int32_t>& symbolMap() {
  // Built once, on first use; static initialisation makes concurrent first use safe.
  static const auto map = [] {
    std::unordered_map<std::string, std::int32_t> bySymbol;
    // Starting at 1 keeps the placeholder "X" out of the map, so looking it up gives 0 just as an
    // unknown symbol does. emplace keeps the first entry if a symbol were ever listed twice.
    for (std::int32_t z = 1; z < elementCount; ++z) bySymbol.emplace(elements[z].symbol, z);
    return bySymbol;
  }();
  return map;
}

}  // namespace

// The range is tested before indexing, so negative numbers are caught too. The reference points
// into the constant table and stays valid for the whole run.
const Element& elementOf(std::int32_t atomicNumber) {
  return atomicNumber >= 1 && atomicNumber < elementCount ? elements[atomicNumber] : elements[0];
}

double atomicMass(std::int32_t atomicNumber) {
  return atomicNumber >= 0 && atomicNumber < elementCount ? masses[atomicNumber] : 0.0;
}

// Brings the symbol to one capital followed by small letters and looks that up: "cL" becomes "Cl"
// and gives 17. Nothing is trimmed, so " C" with a leading blank is unknown and gives 0.
std::int32_t atomicNumberOf(std::string_view symbol) {
  if (symbol.empty()) return 0;
  std::string normalized(symbol);
  // The cast to unsigned char matters: toupper and tolower are undefined for negative values,
  // which a plain char can hold for bytes above 127.
  normalized[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(normalized[0])));
  for (std::size_t i = 1; i < normalized.size(); ++i)
    normalized[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(normalized[i])));
  const auto& map = symbolMap();
  const auto found = map.find(normalized);
  return found == map.end() ? 0 : found->second;
}

// Strict counterpart of atomicNumberOf: "cl" is found as 17, but the table spells it "Cl", so it
// is refused. An empty symbol and "X" both come back as 0 and are refused as well.
std::int32_t elementOfSymbol(std::string_view symbol) {
  const std::int32_t number = atomicNumberOf(symbol);
  // The lookup ignores case; a symbol is only taken as it is written in the table.
  if (number == 0 || symbol != elementOf(number).symbol)
    throw std::invalid_argument("'" + std::string(symbol) + "' is not an element symbol.");
  return number;
}

// Takes a double so that a fractional value can be reported rather than silently cut to a whole
// number.
std::int32_t elementOfNumber(double number, bool orNone) {
  const std::int32_t lowest = orNone ? 0 : 1;
  // The range test comes before the conversion because casting a double that does not fit into an
  // int32 is undefined. NaN fails the comparisons and infinity fails the upper bound, so neither
  // reaches the cast.
  if (number >= lowest && number < elementCount && number == std::floor(number)) return static_cast<std::int32_t>(number);
  // to_chars writes the shortest text that reads back as the same double, such as "2.5", at most
  // 24 characters. It adds no terminating zero, hence the string is built from the returned end
  // pointer.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, number);
  const std::string shown(text, written.ptr);
  // Picks the message: 2.5 and 118.5 are called not whole, while 119 and -1 get the range.
  // isfinite sends NaN to the range message too; without it NaN, which is unequal to itself, would
  // be called not whole.
  if (std::isfinite(number) && number != std::floor(number))
    throw std::invalid_argument(shown + " is not a whole number, so it is no atomic number.");
  throw std::invalid_argument(shown + " is not the atomic number of an element, " + std::to_string(lowest) + " to " +
                              std::to_string(elementCount - 1) + ".");
}

}  // namespace tarvelo::core
