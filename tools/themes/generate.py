#!/usr/bin/env python3
"""Writes the four built-in theme texts into assets/themes/.

The texts are compared byte for byte with users' files to decide whether a
theme was edited, so every byte here matters: run this script, never edit
the output by hand.
"""
import pathlib

OUT = pathlib.Path(__file__).resolve().parents[2] / "assets" / "themes"

COLORS = ["gray", "red", "orange", "yellow", "green", "blue", "purple"]
BLOCKS = ["light-gray", "light-red", "light-orange", "light-yellow", "light-green", "light-blue", "light-purple",
          "medium-gray", "gray", "medium-red", "medium-orange", "medium-yellow", "medium-green", "medium-blue",
          "medium-purple"]
HIGHLIGHTS = ["light-gray", "light-red", "light-orange", "light-yellow", "light-green", "light-blue", "light-purple",
              "medium-gray", "gray", "red", "orange", "yellow", "green", "blue", "purple"]

THEMES = ["craft", "feishu", "notion", "obsidian"]

META = {
    "craft": ("Craft", "Craft", "craft", "Craft for macOS 的文档样式：SF Pro 15 / 22，虚点分隔线，蓝色强调。"),
    "feishu": ("飞书", "Feishu", "feishu", "飞书文档的正文样式：16 / 26，标题 Medium，蓝色链接。"),
    "notion": ("Notion", "Notion", "craft", "Notion 的默认浅色页面：暖灰正文、紧凑的块、灰底红字的行内代码、深色引用竖线。"),
    "obsidian": ("Obsidian", "Obsidian", "craft", "Obsidian 默认主题的浅色模式：紫色强调、浅灰列表符号、更大的标题与段落间距。"),
}

HEADER_BASE = [" * 每个属性都写着当前的值。改完保存，应用里立即生效。", " * 选择器与属性的说明见 docs/THEMES.md。"]
HEADER = {
    "craft": HEADER_BASE,
    "feishu": HEADER_BASE,
    "notion": [
        " * 按 Notion 默认浅色页面整理：暖灰正文 #37352F、16 / 24 正文、708 宽的正文栏、",
        " * 系统字体、灰底红字的行内代码、无行号的米色代码块、深色引用竖线、实线分隔线、",
        " * 蓝色勾选与 Notion 的九色色板。块间距和标题留白按 Notion 的 3px 内边距 + 1px 外边距换算。",
        " *",
        " * 每个属性都写着当前的值。改完保存，应用里立即生效；说明见 docs/THEMES.md。",
    ],
    "obsidian": [
        " * 按 Obsidian 默认主题的浅色模式整理（变量名沿用 Obsidian 的 --text-normal、",
        " * --interactive-accent 等）：紫色强调 hsl(254 80% 68%) 用于链接、勾选和 2px 引用竖线，",
        " * 列表符号为 --text-faint 浅灰，标题按 1.802 / 1.602 / 1.424 / 1.266 / 1.125 倍放大，",
        " * 段落间距 1rem，正文栏 700 宽，2px 实线分隔线，代码无行号。",
        " *",
        " * 每个属性都写着当前的值。改完保存，应用里立即生效；说明见 docs/THEMES.md。",
    ],
}

BASE_VARS = {
    "notion": ("/* Notion 的几个基础色，下面的规则用 var() 引用 */", [
        ("--notion-text", "#37352f"), ("--notion-secondary", "#787774"),
        ("--notion-faint", "rgba(55, 53, 47, 0.35)"), ("--notion-blue", "#2383e2"),
        ("--notion-divider", "rgba(55, 53, 47, 0.16)"), ("--notion-surface", "#f7f6f3"),
    ]),
    "obsidian": ("/* Obsidian 的基础变量，下面的规则用 var() 引用 */", [
        ("--interactive-accent", "hsl(254, 80%, 68%)"), ("--text-accent-hover", "hsl(251, 82%, 78%)"),
        ("--text-normal", "#222222"), ("--text-muted", "#5c5c5c"), ("--text-faint", "#ababab"),
        ("--background-primary-alt", "#fafafa"), ("--background-modifier-border", "#e0e0e0"),
    ]),
}


def spread(names, values):
    return dict(zip(names, values.split()))


CRAFT_BLOCK = "#f8f8f9 #feecef #fff7ec #fffaec #ecf8f4 #ecf1fa #f2ecff #f0f1f2 #f0f1f2 #fddadf #ffefd9 #fef5d9 #d9f0e8 #d9e4f5 #e6d9ff"
FEISHU_BLOCK = "#fef1f1 #fff5eb #fefff0 #f0fbef #f0f4ff #f6f1fe #f2f3f5 #eff0f1 #fde2e2 #feead2 #ffffcc #d9f5d6 #e1eaff #ece2fe"

PALETTE = {
    "craft": {
        "color": spread(COLORS, "#868b90 #cb0424 #d97c00 #d4a100 #008658 #003fa1 #4a00d9"),
        "highlight": spread(HIGHLIGHTS, "#b8c0c559 #ff989859 #ffb86a59 #fff10059 #39ff9159 #72c2ff59 #c49bff59 "
                                        "#b8c0c5a6 #b8c0c5a6 #ff9898a6 #ffb86aa6 #fff100a6 #39ff91a6 #72c2ffa6 #c49bffa6"),
        "background": spread(BLOCKS, CRAFT_BLOCK),
        "callout": spread(BLOCKS, CRAFT_BLOCK),
        "border": spread(COLORS, "#e0e0e0 #ffc9c9 #ffd6a8 #fff085 #a4f4cf #bedbff #ddd6ff"),
    },
    "feishu": {
        "color": spread(COLORS, "#8f959e #d83931 #de7802 #dc9b04 #2ea121 #245bdb #6425d0"),
        "highlight": spread(HIGHLIGHTS, "#f2f3f5 #fbbfbc #fed4a4cc #fff67acc #b7edb1cc #bacefdb3 #cdb2fab3 "
                                        "#dee0e3cc #bbbfc4 #f76964 #ffa53d #ffe928 #62d256 #4e83fd8c #935af68c"),
        "background": spread(BLOCKS, "#f5f6f7e6 " + FEISHU_BLOCK),
        "callout": spread(BLOCKS, "#f5f6f7 " + FEISHU_BLOCK),
        "border": spread(COLORS, "#eff0f1 #fbbfbc #fed4a4 #fff67a #b7edb1 #bacefd #cdb2fa"),
    },
}


def tinted(name, light, medium):
    base = name.split("-", 1)[1] if name.startswith(("light-", "medium-")) else name
    return light[base] if name.startswith("light-") else medium[base]


def notion_palette():
    light = spread(COLORS, "#f1f1ef #fdebec #fbecdd #fbf3db #edf3ec #e7f3f8 #f4f0f7")
    medium = spread(COLORS, "#e3e2e0 #ffe2dd #fadec9 #fdecc8 #dbeddb #d3e5ef #e8deee")
    return {
        "color": spread(COLORS, "#787774 #d44c47 #d9730d #cb912f #448361 #337ea9 #9065b0"),
        "highlight": {n: tinted(n, light, medium) for n in HIGHLIGHTS},
        "background": {n: tinted(n, light, medium) for n in BLOCKS},
        "callout": {n: tinted(n, light, medium) for n in BLOCKS},
        "border": dict(light),
    }


def obsidian_palette():
    rgb = dict(zip(COLORS, [(128, 128, 128), (233, 49, 71), (236, 117, 0), (224, 172, 0), (8, 185, 78),
                            (8, 109, 221), (120, 82, 238)]))

    def base(name):
        return name.split("-", 1)[1] if name.startswith(("light-", "medium-")) else name

    def rgba(name, alpha):
        r, g, b = rgb[base(name)]
        return f"rgba({r}, {g}, {b}, {alpha})"

    def plain(name):
        r, g, b = rgb[name]
        return f"rgb({r}, {g}, {b})"

    def highlight(name):
        if name == "light-yellow":
            return "rgba(255, 208, 0, 0.4)"
        return rgba(name, "0.2" if name.startswith("light-") else "0.35")

    def block(name):
        return rgba(name, "0.1" if name.startswith("light-") else "0.2")

    return {
        "color": {n: "var(--text-muted)" if n == "gray" else plain(n) for n in COLORS},
        "highlight": {n: highlight(n) for n in HIGHLIGHTS},
        "background": {n: block(n) for n in BLOCKS},
        "callout": {n: block(n) for n in BLOCKS},
        "border": {n: plain(n) for n in COLORS},
    }


PALETTE["notion"] = notion_palette()
PALETTE["obsidian"] = obsidian_palette()

PALETTE_GROUPS = [
    ("/* 文字颜色 */", "color", COLORS),
    ("/* 文字高亮 */", "highlight", HIGHLIGHTS),
    ("/* 块背景 */", "background", BLOCKS),
    ("/* 高亮块底色 */", "callout", BLOCKS),
    ("/* 高亮块边框 */", "border", COLORS),
]

TOKENS = """
text-caption | #737477 | #646a73 | var(--notion-secondary) | var(--text-muted)
text-placeholder | #9c9fa0 | #8f959e | var(--notion-faint) | var(--text-faint)
block-placeholder | #1f222540 | #bbbfc4 | var(--notion-faint) | var(--text-faint)
text-disabled | #1f22254d | #bbbfc4 | #1f22254d | #1f22254d
text-code | #303335 | #2b2f36 | #303335 | #303335
primary-500 | #3a85f7 | #336df4 | var(--notion-blue) | var(--interactive-accent)
primary-fill-1 | #f0f5fe | #f0f4ff | #e7f3f8 | hsla(254, 80%, 68%, 0.1)
bg-overlay | #f7f7f7 | #f5f6f7 | #f7f7f7 | #f7f7f7
line-divider | #0000000f | #1f232926 | #0000000f | #0000000f
line-border | #00000014 | #dee0e3 | #00000014 | #00000014
fill-hover | #0000000b | #1f232914 | #0000000b | #0000000b
fill-hover-strong | #0000000f | #1f23291a | #0000000f | #0000000f
fill-pressed | #00000017 | #1f23291f | #00000017 | #00000017
fill-turninto-active | #e3edfd | #e0e9ff | #e7f3f8 | hsla(254, 80%, 68%, 0.14)
block-hover | #3a85f714 | #1456f01a | rgba(55, 53, 47, 0.04) | hsla(254, 80%, 68%, 0.06)
block-selected | #3a85f724 | #1456f02e | rgba(35, 131, 226, 0.14) | hsla(254, 80%, 68%, 0.15)
handle-active | #0000000f | #eff0f1 | #0000000f | #0000000f
size-cell | #f7f7f7 | #f2f3f5 | #f7f7f7 | #f7f7f7
size-cell-border | #eaebeb | #eff0f1 | #eaebeb | #eaebeb
size-cell-active | #9cc0fa | #94b4ff | #a7cdf2 | hsla(254, 80%, 68%, 0.6)
size-cell-disabled | #e3edfd | #e0e9ff | #e3edfd | #e3edfd
swatch-border | #00000014 | #1f232914 | #00000014 | #00000014
block-bg-area | #00000008 | #646a730d | #00000008 | #00000008
scrollbar-thumb | #00000038 | #1f23294d | #00000038 | #00000038
shadow | #00000014 | #1f23291a | #00000014 | #00000014
code-hover-ring | #3a85f759 | #c2d4ff | rgba(35, 131, 226, 0.35) | hsla(254, 80%, 68%, 0.35)
pinned | #3a85f7 | #10a893 | var(--notion-blue) | var(--interactive-accent)
table-bar-hover | #dedfe0 | #dee0e3 | #dedfe0 | #dedfe0
table-bar-selected | #c6dafc | #c5d3fb | #cfe4f8 | hsla(254, 80%, 68%, 0.25)
danger-bar | #ff6467 | #ff7570 | #ff6467 | #ff6467
danger-cell | #fef2f2 | #fef0f0 | #fef2f2 | #fef2f2
danger | #e7000b | #f54a45 | #e7000b | #e7000b
sidebar-text | #1f2225d9 | #1f2225d9 | #1f2225d9 | #1f2225d9
sidebar-hover | #0000000b | #0000000b | #0000000b | #0000000b
sidebar-selected | #00000012 | #00000012 | #00000012 | #00000012
sidebar-section | #333739 | #333739 | #333739 | #333739
button-border | #00000013 | #00000013 | #00000013 | #00000013
code-gutter-line | #e8e8e8 | #e8e8e8 | #ebeae6 | var(--background-modifier-border)
caption | #7e8287 | #7e8287 | var(--notion-secondary) | var(--text-muted)
menu-highlight | #3a85f7 | #3a85f7 | var(--notion-blue) | var(--interactive-accent)
popover-bg | #fafafa | #fafafa | #fafafa | #fafafa
"""

HEADINGS = {
    "craft": ["21px 27px 700 48px 16px", "19px 25px 700 36px 16px", "18px 24px 600 28px 12px",
              "16px 25px 600 16px 16px"] + ["15px 22px 600 13px 13px"] * 5,
    "feishu": ["26px 36.4px 500 26px 10px", "22px 30.8px 500 22px 8px", "20px 28px 500 20px 8px",
               "18px 25.2px 500 18px 8px", "16px 26px 500 18px 8px"] + ["16px 26px 500 16px 8px"] * 4,
    "notion": ["30px 39px 600 32px 4px", "24px 31px 600 22px 4px", "20px 26px 600 16px 4px",
               "16px 24px 600 12px 4px"] + ["16px 24px 600 8px 4px"] * 5,
    "obsidian": ["1.802em 1.2 700 32px 12px", "1.602em 1.2 600 28px 10px", "1.424em 1.3 600 24px 8px",
                 "1.266em 1.4 600 20px 8px", "1.125em 1.5 600 18px 8px"] + ["1em 1.5 600 16px 8px"] * 4,
}

# Selector | property | craft | feishu | notion | obsidian; "—" leaves the
# declaration out (the feishu base does not use the key).
RULES = """
.page | background-color | #ffffff | #ffffff | #ffffff | #ffffff
.page | color | #1f2225 | #1f2329 | var(--notion-text) | var(--text-normal)
.page | font-family | system-ui | system-ui | system-ui | system-ui
.page | font-size | 15px | 16px | 16px | 16px
.page | line-height | 22px | 26px | 24px | 1.5
.page | max-width | 820px | 820px | 708px | 700px
.page | caret-color | #3a85f7 | #1f2329 | var(--notion-text) | var(--text-normal)
::selection | background-color | #3a85f73d | #1456f02e | rgba(35, 131, 226, 0.28) | hsla(254, 80%, 68%, 0.25)
p | margin-bottom | 13px | 8px | 8px | 16px
.title | font-family | system-ui | system-ui | system-ui | system-ui
.title | font-size | 34px | 34px | 40px | 1.802em
.title | line-height | 55.25px | 55.25px | 48px | 1.2
.title | font-weight | 700 | 500 | 700 | 700
.title | color | inherit | inherit | var(--notion-text) | var(--text-normal)
HEADINGS
strong | font-weight | 700 | — | 600 | 600
strong | color | inherit | — | inherit | inherit
a | color | #105592 | #336df4 | var(--notion-text) | var(--interactive-accent)
a | text-decoration | none | — | underline | underline
a | text-decoration-color | inherit | — | rgba(55, 53, 47, 0.4) | inherit
a:hover | color | #144571 | #245bdb | var(--notion-blue) | var(--text-accent-hover)
code | color | inherit | — | #eb5757 | var(--text-muted)
code | background-color | #f8f8f8 | — | rgba(135, 131, 120, 0.15) | var(--background-primary-alt)
code | border-color | #e2e3e3 | — | transparent | transparent
code | border-radius | 3px | — | 4px | 4px
code | padding-left | 4px | — | 5px | 4px
pre | font-family | ui-monospace | Menlo | ui-monospace | ui-monospace
pre | font-size | 13px | — | 13.6px | 14px
pre | line-height | 20px | — | 20.4px | 1.5
pre | color | #4c4d50 | #4c4d50 | var(--notion-text) | var(--text-muted)
pre | background-color | #fbfbfb | #fbfbfb | var(--notion-surface) | var(--background-primary-alt)
pre | border-color | #eaebeb | #eaebeb | transparent | transparent
pre | border-radius | 6px | — | 4px | 4px
.line-numbers | display | block | — | none | none
.line-numbers | color | #c2c2c3 | #c2c2c3 | #9b9a97 | var(--text-faint)
.line-numbers | background-color | #f8f8f8 | #f8f8f8 | var(--notion-surface) | var(--background-primary-alt)
blockquote | border-left-width | 4px | — | 3px | 2px
blockquote | border-left-color | #1f2225d1 | #bbbfc4 | var(--notion-text) | var(--interactive-accent)
blockquote | padding-left | 16px | — | 17px | 26px
blockquote | color | inherit | — | inherit | inherit
blockquote | font-style | normal | — | normal | normal
ul | padding-left | 25px | — | 24px | 28px
ul li::marker | color | inherit | — | inherit | var(--text-faint)
ol li::marker | color | inherit | — | inherit | var(--text-muted)
.task | width | 17px | — | 16px | 16px
.task | border-radius | 5px | — | 3px | 4px
.task | border-color | #00000038 | #00000038 | var(--notion-text) | var(--text-faint)
.task:checked | background-color | #3a85f7 | — | var(--notion-blue) | var(--interactive-accent)
.task:checked | color | #ffffff | — | #ffffff | #ffffff
.task-done | color | #1f222580 | #646a73b3 | rgba(55, 53, 47, 0.38) | var(--text-muted)
.task-done | text-decoration | line-through | — | line-through | line-through
hr | border-top-style | dotted | — | solid | solid
hr | border-top-width | 1.5px | — | 1px | 2px
hr | border-top-color | #1f222580 | #1f222580 | var(--notion-divider) | var(--background-modifier-border)
table | font-size | 14px | — | 14px | 15px
table | line-height | 20px | — | 20px | 22px
table | border-color | #00000017 | #00000017 | #e9e9e7 | var(--background-modifier-border)
table | border-radius | 0px | — | 0px | 0px
th | background-color | #f8f8f8 | #f2f3f5 | var(--notion-surface) | var(--background-primary-alt)
.callout | border-radius | 4px | — | 4px | 4px
.callout | border-width | 1px | — | 0px | 0px
.callout | padding-top | 12px | — | 16px | 12px
.callout | padding-left | 14px | — | 12px | 20px
.token.comment | color | #8d9096 | #8d9096 | #708090 | var(--text-faint)
.token.keyword | color | #b2565c | #b2565c | #0077aa | #d53984
.token.tag | color | #b2565c | #b2565c | #990055 | rgb(233, 49, 71)
.token.string | color | #89713a | #89713a | #669900 | rgb(8, 185, 78)
.token.number | color | #9759b3 | #9759b3 | #990055 | rgb(120, 82, 238)
.token.boolean | color | #9759b3 | #9759b3 | #990055 | rgb(120, 82, 238)
.token.class-name | color | #3878b1 | #3878b1 | #dd4a68 | rgb(224, 172, 0)
.token.attr-name | color | #3878b1 | #3878b1 | #669900 | #00bfbc
.token.function | color | #5f7e43 | #5f7e43 | #dd4a68 | rgb(224, 172, 0)
"""

SYNTAX_COMMENT = {
    "notion": "/* 代码高亮：Notion 使用 Prism 的默认浅色配色 */",
    "obsidian": "/* 代码高亮：Obsidian 的 --code-* 变量 */",
}


def table_rows(text):
    return [[cell.strip() for cell in line.split("|")] for line in text.strip().splitlines()]


def rules_of(theme):
    column = THEMES.index(theme)
    rules = []  # (selector, [(property, value)])

    def add(selector, prop, value):
        if value == "—":
            return
        if not rules or rules[-1][0] != selector:
            rules.append((selector, []))
        rules[-1][1].append((prop, value))

    for row in table_rows(RULES):
        if row == ["HEADINGS"]:
            for level, spec in enumerate(HEADINGS[theme], start=1):
                size, line, weight, top, bottom = spec.split()
                selector = f"h{level}"
                feishu = theme == "feishu"
                add(selector, "font-family", "—" if feishu else "system-ui")
                add(selector, "font-size", size)
                add(selector, "line-height", line)
                add(selector, "font-weight", weight)
                add(selector, "color", "—" if feishu else "inherit")
                add(selector, "margin-top", top)
                add(selector, "margin-bottom", bottom)
            continue
        selector, prop = row[0], row[1]
        add(selector, prop, row[2 + column])
    return rules


def render(theme):
    name, name_en, base, description = META[theme]
    lines = ["/*", f" * velto.md 文档主题：{name}", " *", *HEADER[theme], " */", "", ":root {"]
    lines += [
        f'  --theme-name: "{name}";',
        f'  --theme-name-en: "{name_en}";',
        '  --theme-author: "velto.md";',
        f'  --theme-description: "{description}";',
        "  /* 块的画法：craft 或 feishu */",
        f"  --theme-base: {base};",
    ]
    if theme in BASE_VARS:
        comment, variables = BASE_VARS[theme]
        lines += ["", f"  {comment}"] + [f"  {k}: {v};" for k, v in variables]
    for comment, group, names in PALETTE_GROUPS:
        lines += ["", f"  {comment}"]
        lines += [f"  --{group}-{n}: {PALETTE[theme][group][n]};" for n in names]
    lines += ["", "  /* 其它界面细节（文档内的选中、悬停、表格工具等） */"]
    column = THEMES.index(theme)
    lines += [f"  --token-{row[0]}: {row[1 + column]};" for row in table_rows(TOKENS)]
    lines.append("}")
    for selector, declarations in rules_of(theme):
        lines.append("")
        if selector == ".token.comment" and theme in SYNTAX_COMMENT:
            lines.append(SYNTAX_COMMENT[theme])
        lines.append(f"{selector} {{")
        lines += [f"  {p}: {v};" for p, v in declarations]
        lines.append("}")
    return "\n".join(lines) + "\n"


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for theme in THEMES:
        data = render(theme).encode("utf-8")
        (OUT / f"{theme}.css").write_bytes(data)
        print(f"{theme}.css: {len(data)} bytes")


if __name__ == "__main__":
    main()
