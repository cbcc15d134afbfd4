#!/usr/bin/env python3
"""Generates js/src/unicode/tables.inc from the Unicode Character Database.

Usage: gen_unicode.py [UCD_DIR] > js/src/unicode/tables.inc
UCD_DIR defaults to /usr/share/unicode (Debian's unicode-data package).
The output holds sorted code point ranges for ID_Start, ID_Continue, Alphabetic, Numeric
(General_Category Nd, Nl, No), White_Space and Zs, the full lower-case mapping, and the property
names and values that RegExp \\p{...} escapes accept.
"""
import os
import re
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
EXPECTED_VERSION = "15.0.0"


def read(name):
    with open(os.path.join(UCD, name), encoding="utf-8") as f:
        return f.read()


def parse_ranges(text, wanted):
    """Code points of lines 'A..B ; Prop' whose property is wanted."""
    out = set()
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = [f.strip() for f in line.split(";")]
        if fields[1] != wanted:
            continue
        if ".." in fields[0]:
            a, b = fields[0].split("..")
            out.update(range(int(a, 16), int(b, 16) + 1))
        else:
            out.add(int(fields[0], 16))
    return out


def unicode_data():
    """(code point, general category, simple lower) for every assigned code point."""
    rows = []
    first = None
    for line in read("UnicodeData.txt").splitlines():
        f = line.split(";")
        cp = int(f[0], 16)
        if f[1].endswith(", First>"):
            first = cp
            continue
        if f[1].endswith(", Last>"):
            for c in range(first, cp + 1):
                rows.append((c, f[2], None))
            continue
        rows.append((cp, f[2], int(f[13], 16) if f[13] else None))
    return rows


def to_ranges(cps):
    ranges = []
    for c in sorted(cps):
        if ranges and ranges[-1][1] == c - 1:
            ranges[-1][1] = c
        else:
            ranges.append([c, c])
    return ranges


def emit_ranges(name, cps):
    rs = to_ranges(cps)
    print(f"inline constexpr Range {name}[] = {{")
    for i in range(0, len(rs), 6):
        print("    " + " ".join(f"{{0x{a:X}, 0x{b:X}}}," for a, b in rs[i:i + 6]))
    print("};")


def c_string(s):
    return '"' + "".join(f"\\{b:03o}" if b >= 0x80 or b < 0x20 or b in (0x22, 0x5C) else chr(b)
                         for b in s.encode("utf-8")) + '"'


def emit_names(name, names):
    print(f"inline constexpr std::string_view {name}[] = {{")
    names = sorted(set(names))
    for i in range(0, len(names), 6):
        print("    " + " ".join(f'"{n}",' for n in names[i:i + 6]))
    print("};")


def main():
    dcp = read("DerivedCoreProperties.txt")
    version = re.search(r"DerivedCoreProperties-(\d+\.\d+\.\d+)", dcp).group(1)
    if version != EXPECTED_VERSION:
        sys.exit(f"expected Unicode {EXPECTED_VERSION}, found {version}")
    rows = unicode_data()
    numeric = {c for c, gc, _ in rows if gc in ("Nd", "Nl", "No")}
    zs = {c for c, gc, _ in rows if gc == "Zs"}
    white = parse_ranges(read("PropList.txt"), "White_Space")

    lower = {c: chr(l) for c, _, l in rows if l is not None}
    for line in read("SpecialCasing.txt").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        f = [x.strip() for x in line.split(";")]
        if len(f) > 4 and f[4]:
            continue  # conditional mappings are context-dependent: not applied
        lower[int(f[0], 16)] = "".join(chr(int(x, 16)) for x in f[1].split())

    # Property names for RegExp \p{...}: General_Category and Script values with their aliases,
    # and the binary properties ECMAScript lists.
    gc_values, sc_values = [], []
    for line in read("PropertyValueAliases.txt").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        f = [x.strip() for x in line.split(";")]
        if f[0] == "gc":
            gc_values += [x for x in f[1:] if x]
        elif f[0] == "sc":
            sc_values += [x for x in f[1:] if x]
    binary = ("ASCII ASCII_Hex_Digit AHex Alphabetic Alpha Any Assigned Bidi_Control Bidi_C "
              "Bidi_Mirrored Bidi_M Case_Ignorable CI Cased Changes_When_Casefolded CWCF "
              "Changes_When_Casemapped CWCM Changes_When_Lowercased CWL Changes_When_NFKC_Casefolded "
              "CWKCF Changes_When_Titlecased CWT Changes_When_Uppercased CWU Dash Default_Ignorable_Code_Point "
              "DI Deprecated Dep Diacritic Dia Emoji Emoji_Component EComp Emoji_Modifier EMod "
              "Emoji_Modifier_Base EBase Emoji_Presentation EPres Extended_Pictographic ExtPict Extender Ext "
              "Grapheme_Base Gr_Base Grapheme_Extend Gr_Ext Hex_Digit Hex IDS_Binary_Operator IDSB "
              "IDS_Trinary_Operator IDST ID_Continue IDC ID_Start IDS Ideographic Ideo Join_Control "
              "Join_C Logical_Order_Exception LOE Lowercase Lower Math Noncharacter_Code_Point NChar "
              "Pattern_Syntax Pat_Syn Pattern_White_Space Pat_WS Quotation_Mark QMark Radical "
              "Regional_Indicator RI Sentence_Terminal STerm Soft_Dotted SD Terminal_Punctuation Term "
              "Unified_Ideograph UIdeo Uppercase Upper Variation_Selector VS White_Space space "
              "XID_Continue XIDC XID_Start XIDS").split()
    strings = ("Basic_Emoji Emoji_Keycap_Sequence RGI_Emoji_Modifier_Sequence RGI_Emoji_Flag_Sequence "
               "RGI_Emoji_Tag_Sequence RGI_Emoji_ZWJ_Sequence RGI_Emoji").split()

    print(f"// Generated by js/tools/gen_unicode.py from the Unicode Character Database {version}.")
    print("// Do not edit: run the generator again.")
    print(f'inline constexpr std::string_view kUnicodeVersion = "{version}";')
    emit_ranges("kIdStart", parse_ranges(dcp, "ID_Start"))
    emit_ranges("kIdContinue", parse_ranges(dcp, "ID_Continue"))
    emit_ranges("kAlphabetic", parse_ranges(dcp, "Alphabetic"))
    emit_ranges("kNumeric", numeric)
    emit_ranges("kWhiteSpace", white)
    emit_ranges("kSpaceSeparator", zs)
    print("inline constexpr LowerMapping kLower[] = {")
    for c in sorted(lower):
        if lower[c] != chr(c):
            print(f"    {{0x{c:X}, {c_string(lower[c])}}},")
    print("};")
    emit_names("kGeneralCategoryValues", gc_values)
    emit_names("kScriptValues", sc_values)
    emit_names("kBinaryProperties", binary)
    emit_names("kStringProperties", strings)


main()
