#!/usr/bin/env python3
"""Copies the icons the screens name into assets/icons and assets/editor-icons.

Run by hand after installing the pinned icon package in a scratch folder:

    mkdir -p /tmp/icons && cd /tmp/icons && npm install lucide-static@1.87.0
    tools/icons/update.py /tmp/icons/node_modules/lucide-static

Names taken from the package are listed in UI_ICONS and EDITOR_ICONS (an entry
"a=b" stores the package's icon b under the name a). Shapes the package lacks
are drawn here, in OWN. The output is committed; the build only embeds it.
"""
import os
import re
import shutil
import sys

VERSION = "1.87.0"

# icons/<name>.svg, drawn by ui::icon
UI_ICONS = """
arrow-left check chevron-down chevron-right copy ellipsis expand folder
folder-input home info keyboard library list minus palette panel-left-close
panel-left-open pen-line pin pin-off plus search square-pen star star-off
text-search x eye file-text calendar
bin=trash-2 settings-gear=settings export=share restore=rotate-ccw
search-clear=circle-x view-settings=sliders-horizontal storage=hard-drive
batch=list-checks page-width=move-horizontal info-mark=info
""".split()

# editor-icons/<name>.svg, drawn by editor_ui::icon
EDITOR_ICONS = """
alarm-clock align-center align-left align-right bold braces calendar check
chevron-down chevron-left chevron-right circle-help circle-play code
columns-2 copy crop download eye file-text globe grip-vertical heading
heading-1 heading-2 heading-3 heading-4 heading-5 heading-6 image
indent-decrease indent-increase italic layout-grid link list list-ordered
list-tree maximize move palette paperclip pen-line quote rotate-ccw-square
scissors shuffle sigma smile-plus square-plus strikethrough table timer
trash-2 type underline unlink volume-2 volume-x wrap-text x zoom-in zoom-out
search pin plus bin=trash-2
image-broken=image-off image-reset=image-up doc-info=info
merge-cells=table-cells-merge split-cells=table-cells-split
distribute-cols=columns-3 caption=captions button=square-mouse-pointer
button-link=mouse-pointer-click fit-page=shrink one-to-one=scan
refs-help=circle-help search-clear=circle-x spinner=loader-circle
reminder=alarm-clock divider=minus view-text=text eye-open=eye
catalogue-list=table-of-contents catalogue-collapse=list-collapse
""".split()

HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" '
        'fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" '
        'stroke-linejoin="round">')
FILLED = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" '
          'fill="currentColor" stroke="none">')

def page(extra=""):
    return ('<path d="M6 2h8l6 6v12a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z"/>'
            '<path d="M14 2v6h6"/>' + extra)

def file_glyph(label_path, fill):
    # File-type glyph: a coloured sheet with a white mark; the colour is fixed
    # because these are pictures, not tinted icons.
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">'
            f'<path d="M5 1.5h9.5L20 7v14a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 0 0 1 4 21V3a1.5 1.5 0 0 1 1-1.5z" fill="{fill}"/>'
            '<path d="M14.5 1.5V6a1 1 0 0 0 1 1H20z" fill="#ffffff" fill-opacity="0.45"/>'
            f'<g fill="none" stroke="#ffffff" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">{label_path}</g>'
            '</svg>\n')

OWN_UI = {
    "circle-filled": FILLED + '<circle cx="12" cy="12" r="6"/></svg>\n',
    "home-filled": FILLED + '<path d="M10.6 2.6a2 2 0 0 1 2.8 0l7.3 7A2 2 0 0 1 21 11v9a2 2 0 0 1-2 2h-4v-7h-6v7H5a2 2 0 0 1-2-2v-9a2 2 0 0 1 .3-1.4z"/></svg>\n',
    "todo-check": HEAD + '<path d="M5 12.5l4.5 4.5L19 7.5"/></svg>\n',
    "tree-triangle": FILLED + '<path d="M9 6.5v11a.8.8 0 0 0 1.3.6l6.6-5.5a.8.8 0 0 0 0-1.2L10.3 5.9A.8.8 0 0 0 9 6.5z"/></svg>\n',
    "doc": HEAD + page('<path d="M8 13h8M8 17h5"/>') + '</svg>\n',
    "sort-down": HEAD + '<path d="M4 6h11M4 12h7M4 18h4"/><path d="M18 5v14m0 0-3-3m3 3 3-3"/></svg>\n',
    "view-grid": HEAD + '<rect x="4" y="4" width="6.5" height="6.5" rx="1.5"/><rect x="13.5" y="4" width="6.5" height="6.5" rx="1.5"/><rect x="4" y="13.5" width="6.5" height="6.5" rx="1.5"/><rect x="13.5" y="13.5" width="6.5" height="6.5" rx="1.5"/></svg>\n',
    "view-list": HEAD + '<path d="M4 6h.01M4 12h.01M4 18h.01M8.5 6H20M8.5 12H20M8.5 18H20"/></svg>\n',
    "pin-filled": FILLED + '<path d="M11 17h2v4.2a1 1 0 0 1-2 0z"/><path d="M8 2h8a2 2 0 0 1 0 4 1 1 0 0 0-1 1v3.8a2 2 0 0 0 1.1 1.8l1.8.9A2 2 0 0 1 19 15.2V16a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1v-.8a2 2 0 0 1 1.1-1.8l1.8-.9A2 2 0 0 0 9 10.8V7a1 1 0 0 0-1-1 2 2 0 0 1 0-4z"/></svg>\n',
    "image-broken": HEAD + '<path d="M21 12V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h7"/><circle cx="9" cy="9" r="2"/><path d="m21 15-3-3-7 7"/><path d="m16 18 5 5m0-5-5 5"/></svg>\n',
}

OWN_EDITOR = {
    "caret-down": FILLED + '<path d="M6.7 9h10.6a.7.7 0 0 1 .5 1.2l-5.3 5.5a.7.7 0 0 1-1 0l-5.3-5.5A.7.7 0 0 1 6.7 9z"/></svg>\n',
    "caret-up": FILLED + '<path d="M6.7 15h10.6a.7.7 0 0 0 .5-1.2l-5.3-5.5a.7.7 0 0 0-1 0l-5.3 5.5a.7.7 0 0 0 .5 1.2z"/></svg>\n',
    "triangle-down": FILLED + '<path d="M6.5 9h11a.8.8 0 0 1 .6 1.3l-5.5 6.6a.8.8 0 0 1-1.2 0L5.9 10.3A.8.8 0 0 1 6.5 9z"/></svg>\n',
    "triangle-right": FILLED + '<path d="M9 6.5v11a.8.8 0 0 0 1.3.6l6.6-5.5a.8.8 0 0 0 0-1.2L10.3 5.9A.8.8 0 0 0 9 6.5z"/></svg>\n',
    "code-fold-down": HEAD + '<path d="m7 10 5 5 5-5"/></svg>\n',
    "code-fold-right": HEAD + '<path d="m10 7 5 5-5 5"/></svg>\n',
    "todo-check": OWN_UI["todo-check"],
    "todo": HEAD + '<rect x="3" y="3" width="18" height="18" rx="3"/><path d="m8 12 3 3 5-6"/></svg>\n',
    "callout": HEAD + '<rect x="3" y="4" width="18" height="16" rx="3"/><path d="M8 10h8M8 14h5"/></svg>\n',
    "doc": OWN_UI["doc"],
    "doc-blue": FILLED + '<path d="M6 2h8l6 6v12a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z"/></svg>\n',
    "doc-blue-lines": HEAD + '<path d="M8 12h8M8 16h5"/></svg>\n',
    "file-page": HEAD + page('<path d="M8 13h8M8 17h8"/>') + '</svg>\n',
    "file-fold": HEAD + '<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/></svg>\n',
    "equation-error": HEAD + '<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5"/><path d="M12 16.5h.01"/></svg>\n',
    "swatch-none": HEAD + '<rect x="3" y="3" width="18" height="18" rx="3"/><path d="M5 19 19 5"/></svg>\n',
    "header-row": HEAD + '<rect x="3" y="3" width="18" height="18" rx="2"/><path d="M3 9h18M9 9v12M15 9v12"/><path d="M4 4h16v5H4z" fill="currentColor" stroke="none"/></svg>\n',
    "header-col": HEAD + '<rect x="3" y="3" width="18" height="18" rx="2"/><path d="M9 3v18M9 9h12M9 15h12"/><path d="M4 4h5v16H4z" fill="currentColor" stroke="none"/></svg>\n',
    "indent-align": HEAD + '<path d="M21 6H3M21 12H9M21 18H9"/><path d="m3 10 3 2-3 2"/></svg>\n',
    "valign-top": HEAD + '<path d="M4 3h16"/><rect x="7" y="7" width="10" height="6" rx="1"/></svg>\n',
    "valign-middle": HEAD + '<path d="M4 12h3M17 12h3"/><rect x="7" y="8" width="10" height="8" rx="1"/></svg>\n',
    "valign-bottom": HEAD + '<path d="M4 21h16"/><rect x="7" y="11" width="10" height="6" rx="1"/></svg>\n',
    "view-card": HEAD + '<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M7 10h6M7 14h10"/></svg>\n',
    "view-preview": HEAD + '<rect x="3" y="3" width="18" height="18" rx="2"/><circle cx="9" cy="9" r="2"/><path d="m21 15-3.1-3.1a2 2 0 0 0-2.8 0L6 21"/></svg>\n',
    "play-filled": FILLED + '<path d="M8 5.1v13.8a1 1 0 0 0 1.5.9l10.6-6.9a1 1 0 0 0 0-1.7L9.5 4.2A1 1 0 0 0 8 5.1z"/></svg>\n',
    "reminder-filled": FILLED + '<circle cx="12" cy="13" r="8"/><path d="M3.3 5.6 6 3a1 1 0 0 1 1.4 1.4L4.7 7a1 1 0 0 1-1.4-1.4zm17.4 0L18 3a1 1 0 0 0-1.4 1.4L19.3 7a1 1 0 0 0 1.4-1.4z"/><path d="M12 9v4l2 2" stroke="#ffffff" stroke-width="2" stroke-linecap="round" fill="none"/></svg>\n',
    "column-add": HEAD + '<rect x="3" y="3" width="10" height="18" rx="2"/><path d="M18 9v6M15 12h6"/></svg>\n',
    "row-add": HEAD + '<rect x="3" y="3" width="18" height="10" rx="2"/><path d="M12 15v6M9 18h6"/></svg>\n',
    "emoji-frequent": HEAD + '<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 2"/></svg>\n',
    "emoji-people": HEAD + '<circle cx="12" cy="12" r="9"/><path d="M8 14s1.5 2 4 2 4-2 4-2"/><path d="M9 9h.01M15 9h.01"/></svg>\n',
    "emoji-nature": HEAD + '<path d="M11 20A7 7 0 0 1 9.8 6.1C15.5 5 17 4.5 19 2c1 2 2 4.2 2 8 0 5.5-4.8 10-10 10z"/><path d="M2 21c0-3 1.9-5.4 5.2-6.1C9.5 14.4 12 13 13 12"/></svg>\n',
    "emoji-foods": HEAD + '<path d="M12 7c-3-2-8-1-8 5 0 4 3 10 6 10 1 0 1.5-.5 2-.5s1 .5 2 .5c3 0 6-6 6-10 0-6-5-7-8-5z"/><path d="M12 7c0-2 1-4 3-5"/></svg>\n',
    "emoji-activity": HEAD + '<circle cx="12" cy="12" r="9"/><path d="M3.5 9.5c4 1 9 0 12-6M8.5 20.5c1-4 4.5-8 12-8"/></svg>\n',
    "emoji-places": HEAD + '<path d="M20 10c0 5-5.5 10.2-7.4 11.8a1 1 0 0 1-1.2 0C9.5 20.2 4 15 4 10a8 8 0 0 1 16 0"/><circle cx="12" cy="10" r="3"/></svg>\n',
    "emoji-objects": HEAD + '<path d="M15 14c.2-1 .7-1.7 1.5-2.5a6 6 0 1 0-9 0c.8.8 1.3 1.5 1.5 2.5"/><path d="M9 18h6M10 22h4"/></svg>\n',
    "emoji-symbols": HEAD + '<path d="M19 14c1.5-1.5 3-3.2 3-5.5A5.5 5.5 0 0 0 16.5 3c-1.8 0-3 .5-4.5 2-1.5-1.5-2.7-2-4.5-2A5.5 5.5 0 0 0 2 8.5c0 2.3 1.5 4 3 5.5l7 7z"/></svg>\n',
}

FILE_GLYPHS = {
    "file-g-text": ('<path d="M8 11h8M8 14.5h8M8 18h5"/>', "#3A85F7"),
    "file-g-word": ('<path d="m7.5 11 1.7 6.5 2.8-5 2.8 5 1.7-6.5"/>', "#2B6DE5"),
    "file-g-excel": ('<path d="m8.5 11 7 7m0-7-7 7"/>', "#23A55A"),
    "file-g-ppt": ('<path d="M9 18v-7h3.5a2 2 0 0 1 0 4H9"/>', "#F06A35"),
    "file-g-pdf": ('<path d="M12 10.5v4m0 0-2.5-2m2.5 2 2.5-2M8 18h8"/>', "#E5483D"),
    "file-g-image": ('<circle cx="10" cy="11.5" r="1.2"/><path d="m7.5 18 3.5-3.5 2 2 1.5-1.5 2 3"/>', "#F5A623"),
    "file-g-video": ('<path d="M10 11v6l5-3z"/>', "#7B61FF"),
    "file-g-audio": ('<path d="M11 17.5V11l5-1v6"/><circle cx="9.8" cy="17.5" r="1.2"/><circle cx="14.8" cy="16" r="1.2"/>', "#F04BA0"),
    "file-g-zip": ('<path d="M12 9v1.5M12 12v1.5M12 15v1.5"/><rect x="10.6" y="16.5" width="2.8" height="2.5" rx=".6"/>', "#8F6A42"),
    "file-g-code": ('<path d="m10 11.5-2.5 2.5 2.5 2.5m4-5 2.5 2.5-2.5 2.5"/>', "#1FA8B8"),
}

def clean(svg):
    # Drop the package's banner comment and class attribute; keep the shape.
    svg = re.sub(r"<!--.*?-->\s*", "", svg, flags=re.S)
    svg = re.sub(r'\s*class="[^"]*"', "", svg)
    return svg.strip() + "\n"

def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    pkg = sys.argv[1]
    root = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
    with open(os.path.join(pkg, "package.json")) as f:
        if f'"version": "{VERSION}"' not in f.read():
            sys.exit(f"expected lucide-static {VERSION}")
    for folder, names, own in (("icons", UI_ICONS, OWN_UI),
                               ("editor-icons", EDITOR_ICONS, OWN_EDITOR)):
        out = os.path.join(root, "assets", folder)
        os.makedirs(out, exist_ok=True)
        for entry in names:
            name, _, source = entry.partition("=")
            with open(os.path.join(pkg, "icons", (source or name) + ".svg")) as f:
                svg = clean(f.read())
            with open(os.path.join(out, name + ".svg"), "w") as f:
                f.write(svg)
        for name, svg in own.items():
            with open(os.path.join(out, name + ".svg"), "w") as f:
                f.write(svg)
        shutil.copyfile(os.path.join(pkg, "LICENSE"), os.path.join(out, "LICENSE.lucide"))
    out = os.path.join(root, "assets", "editor-icons")
    for name, (mark, fill) in FILE_GLYPHS.items():
        with open(os.path.join(out, name + ".svg"), "w") as f:
            f.write(file_glyph(mark, fill))

if __name__ == "__main__":
    main()
