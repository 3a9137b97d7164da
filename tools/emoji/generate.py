#!/usr/bin/env python3
"""Builds core/emoji/emoji_table.cpp, the embedded emoji table.

Sources:
  - @emoji-mart/data 1.1.2 (npm, MIT): sets/14/native.json gives the
    short-code names, English names and keywords, emoticons and categories.
    Later releases moved a few emoji between categories (mushroom, bomb, gun,
    nazar_amulet, hamsa), which shifts the picker's sections.
  - unicode-cldr-core (Debian, Unicode licence): annotations and
    annotationsDerived for zh, en, ja and ko give the Chinese names and the
    keywords in the other languages.

Run by hand:
  mkdir -p /tmp/emoji-gen && cd /tmp/emoji-gen && npm install @emoji-mart/data@1.1.2
  python3 tools/emoji/generate.py /tmp/emoji-gen/node_modules/@emoji-mart/data

One line per emoji: group, name, emoji, Chinese name, English name,
keywords, short codes, separated by tabs.
"""

import json
import os
import re
import sys
import xml.etree.ElementTree as ET

CLDR = "/usr/share/unicode/cldr/common"
GROUPS = ["people", "nature", "foods", "activity", "places", "objects", "symbols"]
NAME_RE = re.compile(r"^[a-z0-9_+\-]+$")

# Names the application refers to by name; the build must fail without them.
REQUIRED = (
    "dizzy_face rage angry face_with_symbols_on_mouth mask nauseated_face face_vomiting "
    "smiling_imp imp japanese_ogre japanese_goblin skull_and_crossbones middle_finger anger "
    "bomb hocho crossed_swords gun coffin funeral_urn right_anger_bubble face_with_head_bandage "
    "face_with_thermometer persevere disappointed_relieved tired_face unamused sweat pensive "
    "confused white_frowning_face slightly_frowning_face disappointed worried triumph cry sob "
    "weary crying_cat_face -1 broken_heart black_heart sos "
    "+1 grinning kissing_heart heart_eyes laughing stuck_out_tongue_winking_eye sweat_smile joy "
    "scream heart neutral_face woman-heart-man zero zzz"
).split()
# The bare gender signs live in the table only as parts of the people
# sequences; on their own they draw as text on many systems.
LEFT_OUT = {"female_sign", "male_sign"}
# The emoji a new callout picks from.
CALLOUT_DEFAULTS = [
    "💡", "👍", "🌟", "🎉", "📌", "📚", "✏️", "✍️", "❤️", "📍", "🥖", "⚽", "🎹", "🎼", "⛱️",
    "🎨", "🥇", "🏆", "🎁", "🌅", "🏕️", "🏖️", "🏝️", "🚅", "🥛", "🌰", "🍰", "🍞", "🦄", "🐵",
]


def strip_vs(s):
    return s.replace("\ufe0f", "")


def load_cldr(lang):
    names, keywords = {}, {}
    for sub in ("annotations", "annotationsDerived"):
        path = os.path.join(CLDR, sub, lang + ".xml")
        if not os.path.exists(path):
            continue
        for node in ET.parse(path).getroot().iter("annotation"):
            cp = strip_vs(node.get("cp", ""))
            text = (node.text or "").strip()
            if not cp or not text or text == "↑↑↑":
                continue
            if node.get("type") == "tts":
                names.setdefault(cp, text)
            else:
                keywords.setdefault(cp, [p.strip() for p in text.split("|")])
    return names, keywords


def clean(piece):
    piece = piece.replace("\t", " ").replace("\n", " ").replace(",", " ").strip()
    return piece


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: generate.py <path to @emoji-mart/data>")
    data_dir = sys.argv[1]
    with open(os.path.join(data_dir, "sets", "14", "native.json"), encoding="utf-8") as f:
        data = json.load(f)
    cldr = {lang: load_cldr(lang) for lang in ("zh", "en", "ja", "ko")}

    categories = {c["id"]: c["emojis"] for c in data["categories"]}
    lines, seen_names, seen_emoji = [], set(), set()
    for group, cat in enumerate(GROUPS):
        for name in categories[cat]:
            if name in LEFT_OUT:
                continue
            e = data["emojis"][name]
            if not NAME_RE.match(name) or name in seen_names:
                sys.exit(f"bad or repeated name: {name!r}")
            seen_names.add(name)
            native = e["skins"][0]["native"]
            seen_emoji.add(native)
            key = strip_vs(native)
            zh_name = clean(cldr["zh"][0].get(key, "")) or clean(e["name"])
            pieces = []
            pieces += cldr["zh"][1].get(key, [])
            pieces += e.get("keywords", [])
            pieces += e.get("emoticons", [])
            pieces += cldr["ja"][1].get(key, [])
            pieces += cldr["ko"][1].get(key, [])
            keywords = []
            for p in pieces:
                p = clean(p)
                if p and p not in keywords:
                    keywords.append(p)
            codes = [clean(c) for c in e.get("emoticons", []) if clean(c)]
            fields = [str(group), name, native, zh_name, clean(e["name"]),
                      ",".join(keywords), ",".join(codes)]
            lines.append("\t".join(fields) + "\n")

    missing = [n for n in REQUIRED if n not in seen_names]
    missing += [c for c in CALLOUT_DEFAULTS if c not in seen_emoji]
    if missing:
        sys.exit(f"missing from the table: {missing}")

    out = os.path.join(os.path.dirname(__file__), "..", "..", "core", "emoji", "emoji_table.cpp")
    with open(out, "w", encoding="utf-8") as f:
        f.write("// Generated by tools/emoji/generate.py; do not edit.\n")
        f.write("// Data from @emoji-mart/data (MIT, Copyright (c) Missive) and the Unicode CLDR\n")
        f.write("// (Copyright (c) 1991-2022 Unicode, Inc.); see tools/emoji/LICENSE-*.\n\n")
        f.write('#include "core/emoji/emoji_table.hpp"\n\n')
        f.write("namespace velto::emoji {\n\n")
        f.write("namespace {\n")
        f.write("constexpr char TEXT[] =\n")
        for line in lines:
            esc = line.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t").replace("\n", "\\n")
            # Keep '?' sequences from forming trigraphs and hex escapes from running on.
            esc = esc.replace("??", "?\\?")
            f.write(f'    "{esc}"\n')
        f.write("    ;\n}  // namespace\n\n")
        f.write("const std::string_view EMOJI_TEXT{TEXT, sizeof(TEXT) - 1};\n\n")
        f.write("}  // namespace velto::emoji\n")
    print(f"{len(lines)} emoji, {sum(len(l.encode()) for l in lines)} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
