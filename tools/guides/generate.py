#!/usr/bin/env python3
"""Writes the built-in guides into assets/guides/ in their library layout.

Run by hand after changing a guide; the output is committed. Needs only
Python 3 and ImageMagick's `convert` (for the JPEG encoding and the text of
the pictured screens, in DejaVu Sans). Everything is drawn here: the
landscape is procedural and the screens are made of the application's own
colours and simple shapes.

The document XML is written in the exact form the document writer produces,
so a save of an untouched guide changes no byte; the guides' test checks it.
"""
import json
import math
import pathlib
import random
import re
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2] / "assets" / "guides"

WELCOME = "4ea72c5a-82e0-54a4-88aa-3a9914755634"
TEXT = "3e98a021-e013-5d8f-b41f-5c3fbf3dbfc3"
BLOCKS = "fef343a5-4478-5c2a-9c3b-efa884d71ddb"
TABLES = "7012a014-8f62-5ad2-a811-6a75ddbfce29"
CODE = "4ea21fc9-5061-5c03-a5a0-29465f895f0f"
IMAGES = "0c7532c1-edcc-534d-8efe-7bf6da8718ba"
ORGANISE = "a9990a8f-54d2-50bf-aa14-94226d01fb8e"
READING = "5239f11b-84a2-505b-9e9e-1c4b763c510b"
MEETING = "c5f5a3e2-7bd6-5ad2-8b49-bc4e3f0e2c8f"
TRANSFER = "f3a86f08-fa7b-5d70-bf15-82f7629bd818"
THEMES = "0c81100a-a7bb-57c7-9d69-ed30d9b9025c"
PLAYGROUND = "33f7e56d-02b5-58f6-a842-e9f96c39a86a"

READING_ORDER = [WELCOME, TEXT, BLOCKS, TABLES, CODE, IMAGES, ORGANISE, READING, MEETING, TRANSFER, THEMES,
                 PLAYGROUND]

# Keys as the shortcuts page shows them on this platform (symbol form of the
# localised default binding); the guides' test checks each against the
# display functions.
KEY = {
    "bold": "⌃ B",
    "italic": "⌃ I",
    "underline": "⌃ U",
    "strike": "⌃ ⇧ X",
    "link": "⌃ K",
    "undo": "⌃ Z",
    "redo": "⌃ ⇧ Z",
    "h1": "⌃ ⌥ 1",
    "h2": "⌃ ⌥ 2",
    "text": "⌃ ⌥ 0",
    "bullet": "⌃ ⇧ 8",
    "ordered": "⌃ ⇧ 7",
    "todo": "⌃ ⌥ T",
    "toggle_todo": "⌃ ↩",
    "code": "⌃ ⌥ C",
    "divider": "⌃ ⌥ S",
    "table": "⌃ ⌥ A",
    "paste_plain": "⌃ ⇧ V",
    "new_doc": "⌃ N",
    "find": "⌃ F",
    "search": "⌃ J",
    "import": "⌃ ⇧ I",
    "soft_break": "⇧ ↩",
    "shortcuts": "⌃ /",
}
# The word form for the cheat sheet, whose base font has no modifier marks:
# only keys whose word form is plain Latin text appear there.
KEY_WORDS = [
    ("New document", "Control + N"),
    ("Search", "Control + J"),
    ("Find in the document", "Control + F"),
    ("Import documents", "Shift + Control + I"),
    ("Line break", "Shift + Enter"),
    ("Bold", "Control + B"),
    ("Italic", "Control + I"),
    ("Underline", "Control + U"),
    ("Strikethrough", "Shift + Control + X"),
    ("Link", "Control + K"),
    ("Undo", "Control + Z"),
    ("Redo", "Shift + Control + Z"),
    ("Bulleted list", "Shift + Control + 8"),
    ("Numbered list", "Shift + Control + 7"),
    ("Tick a to-do", "Control + Enter"),
    ("Paste as plain text", "Shift + Control + V"),
    ("Keyboard shortcuts", "Control + /"),
]


# ---- Document XML in the writer's form

def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def attr(name, value):
    return f' {name}="{esc(value).replace(chr(34), "&quot;")}"'


def b(t):
    return f"<b>{esc(t)}</b>"


def i(t):
    return f"<em>{esc(t)}</em>"


def u(t):
    return f"<u>{esc(t)}</u>"


def s(t):
    return f"<del>{esc(t)}</del>"


def c(t):
    return f"<code>{esc(t)}</code>"


def a(href, t):
    return f"<a{attr('href', href)}>{esc(t)}</a>"


def color(name, t):
    return f"<span{attr('text-color', name)}>{esc(t)}</span>"


def mark(name, t):
    return f"<span{attr('background-color', name)}>{esc(t)}</span>"


def tex(src):
    return f"<latex>{esc(src)}</latex>"


def cite(doc_id, label):
    return f'<cite type="doc"{attr("doc-id", doc_id)} file-type="docx">{esc(label)}</cite>'


def key(name):
    return c(KEY[name])


def inline(parts):
    """Plain strings are escaped; pieces from the helpers above are markup."""
    out = []
    for part in parts:
        out.append(part.xml if isinstance(part, Markup) else esc(part))
    return "".join(out)


class Markup:
    def __init__(self, xml):
        self.xml = xml


def m(xml):
    return Markup(xml)


def p(*parts):
    return lambda d: "  " * d + f"<p>{inline(parts)}</p>\n"


def h(level, text):
    return lambda d: "  " * d + f"<h{level}>{esc(text)}</h{level}>\n"


def todo(done, *parts):
    return lambda d: "  " * d + f'<checkbox done="{"true" if done else "false"}">{inline(parts)}</checkbox>\n'


def hr():
    return lambda d: "  " * d + "<hr/>\n"


def sub_pages():
    return lambda d: "  " * d + "<sub-page-list/>\n"


def code(lang, text):
    return lambda d: "  " * d + f'<pre{attr("lang", lang)}><code>{esc(text)}</code></pre>\n'


def img(path, caption=None, width=None, align="left"):
    def f(d):
        x = "<img" + attr("path", path)
        if width is not None:
            x += attr("width", str(width))
        if caption:
            x += attr("caption", caption)
        return "  " * d + x + f' align="{align}"/>\n'
    return f


def figure(path, name, preview=False):
    view = "Preview" if preview else "Card"
    return lambda d: "  " * d + (f'<figure view-type="{view}"><source{attr("path", path)}{attr("name", name)}/>'
                                 "</figure>\n")


def item(parts, children=()):
    return (parts, list(children))


def _list(tag, items):
    def f(d):
        out = "  " * d + f"<{tag}>\n"
        for parts, children in items:
            if isinstance(parts, str):
                parts = (parts,)
            out += "  " * (d + 1) + "<li>" + inline(parts)
            if children:
                out += "\n" + "".join(child(d + 2) for child in children) + "  " * (d + 1)
            out += "</li>\n"
        return out + "  " * d + f"</{tag}>\n"
    return f


def ul(*items):
    return _list("ul", [x if isinstance(x, tuple) else ((x,), []) for x in items])


def ol(*items):
    return _list("ol", [x if isinstance(x, tuple) else ((x,), []) for x in items])


def quote(*children):
    return lambda d: "  " * d + "<blockquote>\n" + "".join(ch(d + 1) for ch in children) + "  " * d + "</blockquote>\n"


def callout(emoji, background, *children):
    def f(d):
        head = "<callout" + attr("emoji", emoji) + (attr("background-color", background) if background else "") + ">\n"
        return "  " * d + head + "".join(ch(d + 1) for ch in children) + "  " * d + "</callout>\n"
    return f


def grid(*columns):
    def f(d):
        out = "  " * d + "<grid>\n"
        for ratio, children in columns:
            out += "  " * (d + 1) + f'<column width-ratio="{ratio}">\n'
            out += "".join(ch(d + 2) for ch in children)
            out += "  " * (d + 1) + "</column>\n"
        return out + "  " * d + "</grid>\n"
    return f


def table(widths, rows, header=True):
    """Each cell is a string or a tuple of inline parts; cells hold one paragraph."""
    def cell(tag, value):
        parts = (value,) if isinstance(value, str) else value
        return f"<{tag}><p>{inline(parts)}</p></{tag}>"

    def f(d):
        out = "  " * d + "<table>\n"
        out += "  " * (d + 1) + "<colgroup>" + "".join(f'<col width="{w}"/>' for w in widths) + "</colgroup>\n"
        body = rows
        if header:
            out += "  " * (d + 1) + "<thead>\n"
            out += "  " * (d + 2) + "<tr>" + "".join(cell("th", x) for x in rows[0]) + "</tr>\n"
            out += "  " * (d + 1) + "</thead>\n"
            body = rows[1:]
        out += "  " * (d + 1) + "<tbody>\n"
        for row in body:
            out += "  " * (d + 2) + "<tr>" + "".join(cell("td", x) for x in row) + "</tr>\n"
        out += "  " * (d + 1) + "</tbody>\n"
        return out + "  " * d + "</table>\n"
    return f


def document(title, icon, blocks, cover=None, cover_y=None):
    head = "<title" + attr("icon", icon)
    if cover:
        head += attr("cover", cover)
        if cover_y:
            head += attr("cover-y", cover_y)
    out = head + ">" + esc(title) + "</title>\n"
    return out + "".join(block(0) for block in blocks)


A = "assets/guides/"

DOCS = {}

DOCS[WELCOME] = document("Welcome to velto.md", "👋", [
    p("velto.md keeps your notes as plain files in one library folder on this computer. Nothing leaves it "
      "unless you export or copy it yourself, and everything you type is saved as you go."),
    img(A + "home.jpg", "The library: documents in the sidebar, the open page on the right", 720),
    h(2, "Start here"),
    p("These pages show every kind of block, working. Read them in order, or open the one you need:"),
    ol(item((m(cite(TEXT, "Text, headings and paragraphs")),)),
       item((m(cite(BLOCKS, "Lists, quotes and callouts")),)),
       item((m(cite(TABLES, "Tables and columns")),)),
       item((m(cite(CODE, "Code and equations")),)),
       item((m(cite(IMAGES, "Images, files and covers")),)),
       item((m(cite(ORGANISE, "Organising and finding notes")),)),
       item((m(cite(TRANSFER, "Import, export and back-up")),)),
       item((m(cite(THEMES, "Themes and shortcuts")),))),
    callout("💡", "light-blue",
            p("Type ", m(c("/")), " at the start of an empty line to pick any block from a menu, or press ",
              m(key("shortcuts")), " to see every keyboard shortcut.")),
    h(2, "Make it yours"),
    ul("Create a document with the + beside My documents in the sidebar, or press " + KEY["new_doc"] + ".",
       "Rename, move, pin or delete a document from its row menu in the sidebar.",
       "These guides are ordinary documents: change them, or delete them when you no longer need them."),
    p("When you are ready to try things out, the ", m(cite(PLAYGROUND, "Playground")),
      " is a page made for experiments."),
])

DOCS[TEXT] = document("Text, headings and paragraphs", "✍️", [
    p("Every line you type is a paragraph. Press Enter for a new one, and ", m(key("soft_break")),
      " for a line break inside the same paragraph."),
    h(2, "Formatting text"),
    p("Select some text and a toolbar appears above it:"),
    img(A + "toolbar.jpg", "The formatting toolbar over a selection", 560),
    p("You can also use the keyboard, or type the marks around a word and they turn into formatting:"),
    table([220, 180, 200], [
        ("Style", "Keys", "Marks"),
        ((m(b("Bold")),), (m(key("bold")),), (m(c("**bold**")),)),
        ((m(i("Italic")),), (m(key("italic")),), (m(c("*italic*")),)),
        ((m(u("Underline")),), (m(key("underline")),), (m(c("~underline~")),)),
        ((m(s("Strikethrough")),), (m(key("strike")),), (m(c("~~strikethrough~~")),)),
        ((m(c("Inline code")),), ("",), (m(c("`code`")),)),
        ((m(a("https://example.com", "A link")),), (m(key("link")),), ("",)),
    ]),
    p("Colour draws attention: ", m(color("red", "red text")), ", ", m(color("blue", "blue text")), " or ",
      m(mark("yellow", "a highlight")), ". Pick colours from the toolbar's colour button."),
    h(2, "Headings"),
    p("Start a line with ", m(c("# ")), ", ", m(c("## ")), " or ", m(c("### ")),
      " to make a heading, or press ", m(key("h1")), " and ", m(key("h2")), ". ", m(key("text")),
      " turns it back into plain text. Headings give a long page its outline."),
    h(3, "A third-level heading"),
    p("Smaller headings group the paragraphs under a bigger one."),
    h(2, "Alignment and dividers"),
    lambda d: "  " * d + '<p align="center">This paragraph is centred.</p>\n',
    lambda d: "  " * d + '<p align="right">And this one sits on the right.</p>\n',
    p("Type ", m(c("---")), " on an empty line for a divider:"),
    hr(),
    p("Made a mistake? ", m(key("undo")), " undoes it and ", m(key("redo")), " brings it back."),
])

DOCS[BLOCKS] = document("Lists, quotes and callouts", "📋", [
    p("Blocks are the pieces a page is built from. Type ", m(c("/")),
      " on an empty line to choose one from the menu:"),
    img(A + "slash.jpg", "The block menu after typing /", 420),
    h(2, "Lists"),
    p("Start a line with ", m(c("- ")), " or press ", m(key("bullet")), " for a bulleted list:"),
    ul(item(("Apples",)),
       item(("Pears",), [ul("Press Tab to indent an item", "Shift + Tab moves it back out")]),
       item(("Plums",))),
    p("Start with ", m(c("1. ")), " or press ", m(key("ordered")), " for a numbered list:"),
    ol("Boil the water", "Add the tea", "Wait three minutes"),
    p("Type ", m(c("[] ")), " or press ", m(key("todo")), " for a to-do. ", m(key("toggle_todo")),
      " ticks it off:"),
    todo(True, "Read the welcome page"),
    todo(False, "Try every block on this page"),
    todo(False, "Write a note of your own"),
    h(2, "Quotes"),
    p("Start a line with ", m(c("> ")), " to quote someone:"),
    quote(p("The best way to have a good idea is to have a lot of ideas."),
          p(m(i("A note to self")))),
    h(2, "Callouts"),
    p("A callout sets a tip or a warning apart. Click its emoji to change it; pick its colour from the "
      "block menu."),
    callout("💡", "light-blue", p(m(b("Tip: ")), "callouts can hold several blocks.")),
    callout("⚠️", "light-orange", p("Deleted documents stay in the trash for 30 days."),
            ul("Open the trash from the Settings page", "Restore anything you still need")),
])

DOCS[TABLES] = document("Tables and columns", "🧮", [
    p("Press ", m(key("table")), " or choose Table from the ", m(c("/")),
      " menu. Drag a column's edge to change its width; use the handles beside a row or above a column to "
      "add, move or remove it."),
    table([180, 140, 220], [
        ("Plan", "Price", "Includes"),
        ("Starter", "Free", "One library, every block"),
        ("Team", "Free", "The same, shared by copying the folder"),
        (((m(b("Yours"))),), "Free", (m(i("Everything")),)),
    ]),
    p("A table's first row can be a header row, drawn in bold. Cells hold text with all its formatting."),
    h(2, "Columns"),
    p("Choose Columns from the ", m(c("/")), " menu to set blocks side by side."),
    grid(("0.5", [h(3, "Left"), p("Columns sit side by side and share the page's width."),
                  ul("Drag the gap between them", "to change the widths")]),
         ("0.5", [h(3, "Right"), callout("📌", "light-green", p("Any block can go in a column.")),
                  p("Narrow windows keep them readable.")])),
])

DOCS[CODE] = document("Code and equations", "🧑‍💻", [
    p("Type ", m(c("```")), " and a space, or press ", m(key("code")),
      ", for a code block. Choose its language at the top left; the code is coloured as you type."),
    code("python", 'def greet(name):\n    return f"Hello, {name}!"\n\nprint(greet("velto.md"))'),
    code("javascript", "const words = note.split(/\\s+/);\nconsole.log(`${words.length} words`);"),
    p("Tab indents inside a code block, and the copy button copies the whole block."),
    h(2, "Equations"),
    p("Put LaTeX between dollar signs for an equation in the text: ", m(tex("e^{i\\pi} + 1 = 0")),
      " or ", m(tex("a^2 + b^2 = c^2")), "."),
    p("A LaTeX code block shows a whole formula on its own line:"),
    code("latex", "\\int_0^1 x^2 \\, dx = \\frac{1}{3}"),
    code("latex", "\\sum_{n=1}^{\\infty} \\frac{1}{n^2} = \\frac{\\pi^2}{6}"),
])

DOCS[IMAGES] = document("Images, files and covers", "🖼️", [
    p("Drag an image or any file from your computer onto a page, or paste it. The file is copied into the "
      "library folder, so the note keeps working if the original moves."),
    img(A + "sample-photo.jpg", "A sample photo: drag its corners to resize it", 480),
    p("Click an image to see it larger. Its toolbar aligns, crops and captions it."),
    h(2, "Files"),
    p("Other files become cards. Click one to open it with the program your computer uses for it:"),
    figure(A + "meeting-notes.md", "meeting-notes.md"),
    figure(A + "velto-md-cheatsheet.pdf", "velto-md-cheatsheet.pdf"),
    h(2, "Covers and icons"),
    p("This page has a cover. Point at the top of a page to add one, change it or move the picture up and "
      "down, and to give the page an icon like the one beside its title."),
], cover=A + "covers/landscape-2.jpg", cover_y="0.45")

DOCS[ORGANISE] = document("Organising and finding notes", "🗂️", [
    p("Documents can live inside other documents: choose Move to… in a document's menu, or in its row menu "
      "in the sidebar, and pick the page it belongs under. This page holds two examples:"),
    sub_pages(),
    h(2, "Finding things"),
    ul("Search from the home page, or press " + KEY["search"] + ": it looks through the titles and the text of "
       "every document.",
       KEY["find"] + " finds, and replaces, words in the open document.",
       "Pin the documents you use every day: they stay at the top of the sidebar.",
       "Mark favourites with the star in a document's menu.",
       "Mention a page by typing @ and its title."),
    p("Links to other pages read like this: ", m(cite(READING, "Reading list")), " and ",
      m(cite(MEETING, "Weekly meeting")), "."),
    callout("🗑️", "light-gray", p("Deleting a page moves it, with its sub-pages, to the trash.")),
])

DOCS[READING] = document("Reading list", "📚", [
    p("An example page: a table that tracks what to read next."),
    table([220, 160, 120, 240], [
        ("Title", "Author", "Status", "Notes"),
        ("The Little Prince", "Antoine de Saint-Exupéry", "Finished", "Short, and better the second time"),
        ("Walden", "Henry David Thoreau", "Reading", "One chapter a week"),
        ("Meditations", "Marcus Aurelius", "Next", "A friend's gift"),
        ("Leaves of Grass", "Walt Whitman", "Someday", ""),
    ]),
    todo(False, "Return the library book on Friday"),
    p("Change the Status column as you go, or add a column of your own."),
])

DOCS[MEETING] = document("Weekly meeting", "📅", [
    p("An example page for a meeting that comes back every week. Duplicate it from the sidebar for the next "
      "one."),
    callout("📝", "light-yellow", p(m(b("Agenda: ")), "last week's actions, this week's priorities, anything "
                                                       "else.")),
    h(2, "Last week"),
    todo(True, "Send the summary to the team"),
    todo(True, "Book the room for the review"),
    h(2, "This week"),
    ol("Plan the spring release", "Review the open questions", "Agree on the next review date"),
    h(2, "Actions"),
    table([200, 140, 140], [
        ("Action", "Who", "When"),
        ("Draft the release notes", "Sam", "Tuesday"),
        ("Collect the feedback", "Alex", "Thursday"),
    ]),
    p("The notes of an earlier meeting are attached as a Markdown file:"),
    figure(A + "meeting-notes.md", "meeting-notes.md"),
])

DOCS[TRANSFER] = document("Import, export and back-up", "📦", [
    p("Your notes are yours: every document is a plain XML file in the library folder, beside its images "
      "and files."),
    h(2, "Import"),
    ul("Import documents (" + KEY["import"] + ") turns Markdown, text and XML files into documents.",
       "Paste from a web page or another editor: headings, lists, tables and links come along.",
       ("Paste as plain text with " + KEY["paste_plain"] + " when you want the words only.")),
    h(2, "Export"),
    p("Download as Markdown in a document's menu writes the page as a Markdown file, with its images and "
      "files or as text only. A sample of such a file:"),
    figure(A + "meeting-notes.md", "meeting-notes.md"),
    h(2, "Back-up"),
    callout("💾", "light-green",
            p("Copy the whole library folder to a back-up drive or a synced folder. Everything is in it: "
              "the documents, the index, the trash, your settings and themes.")),
    p("To move to a new computer, copy the folder across and open it there."),
])

DOCS[THEMES] = document("Themes and shortcuts", "🎨", [
    h(2, "Themes"),
    p("Settings → Appearance chooses a light or dark look and the page's theme. Themes are CSS files in "
      "the library's themes folder: edit one, save it, and every window follows at once."),
    h(2, "Keyboard shortcuts"),
    p("Press ", m(key("shortcuts")), " to see them all. Settings → Shortcuts lets you record your own."),
    table([260, 160], [
        ("Action", "Keys"),
        ("New document", (m(key("new_doc")),)),
        ("Search", (m(key("search")),)),
        ("Find in the document", (m(key("find")),)),
        ("Import documents", (m(key("import")),)),
        ("Line break", (m(key("soft_break")),)),
        ("Bold", (m(key("bold")),)),
        ("Italic", (m(key("italic")),)),
        ("Underline", (m(key("underline")),)),
        ("Strikethrough", (m(key("strike")),)),
        ("Link", (m(key("link")),)),
        ("Heading 1", (m(key("h1")),)),
        ("Heading 2", (m(key("h2")),)),
        ("Plain text", (m(key("text")),)),
        ("Bulleted list", (m(key("bullet")),)),
        ("Numbered list", (m(key("ordered")),)),
        ("To-do", (m(key("todo")),)),
        ("Tick a to-do", (m(key("toggle_todo")),)),
        ("Code block", (m(key("code")),)),
        ("Divider", (m(key("divider")),)),
        ("Table", (m(key("table")),)),
        ("Undo", (m(key("undo")),)),
        ("Redo", (m(key("redo")),)),
        ("Paste as plain text", (m(key("paste_plain")),)),
        ("Keyboard shortcuts", (m(key("shortcuts")),)),
    ]),
    p("A printable cheat sheet:"),
    figure(A + "velto-md-cheatsheet.pdf", "velto-md-cheatsheet.pdf"),
])

DOCS[PLAYGROUND] = document("Playground", "🛝", [
    p("This page is yours to try things on. Nothing here can break."),
    todo(False, "Type / below and add a block"),
    todo(False, "Drag this line to another place by the handle on its left"),
    todo(False, "Select a word and make it bold with " + KEY["bold"]),
    p(""),
    p(""),
])


# ---- Index and format marker

def index_json():
    rows = {}
    for n, doc_id in enumerate(READING_ORDER):
        row = {"created": 1793623672 + n, "modified": 1793627272 - 60 * n, "pinned": False,
               "opened": 1793627272 - 60 * n}
        if doc_id in (READING, MEETING):
            row["parent"] = ORGANISE
        rows[doc_id] = row
    return json.dumps(rows, indent=2)


# ---- Pictures

def ppm(width, height, pixel):
    data = bytearray(b"P6\n%d %d\n255\n" % (width, height))
    for y in range(height):
        for x in range(width):
            data += bytes(pixel(x, y))
    return bytes(data)


def landscape(width=1200, height=630):
    rnd = random.Random(7)
    # Ridges: sums of a few sines with random phases, each nearer ridge darker.
    ridges = []
    for k in range(4):
        waves = [(rnd.uniform(0.002, 0.012) * (k + 1), rnd.uniform(0, 6.3), rnd.uniform(10, 40) / (k + 1))
                 for _ in range(4)]
        base = height * (0.42 + 0.09 * k)
        ridges.append((base, waves))
    heights = [[b + sum(amp * math.sin(f * x + ph) for f, ph, amp in w) for x in range(width)] for b, w in ridges]
    ridge_colours = [(150, 170, 200), (110, 135, 170), (70, 100, 120), (40, 70, 70)]
    lake = height * 0.80
    sun = (width * 0.72, height * 0.28)

    def sky(x, y):
        t = y / height
        r, g, bl = 250 - 110 * t, 200 - 40 * t, 150 + 80 * t
        d = math.hypot(x - sun[0], y - sun[1])
        glow = max(0.0, 1 - d / 260) ** 2
        if d < 46:
            return (255, 244, 214)
        return (min(255, r + 60 * glow), min(255, g + 50 * glow), min(255, bl + 20 * glow))

    def pixel(x, y):
        yy = y
        reflected = y > lake
        if reflected:
            yy = 2 * lake - y
        colour = sky(x, yy)
        for k in range(4):
            if yy > heights[k][x]:
                mix = min(1.0, (yy - heights[k][x]) / 120)
                rc = ridge_colours[k]
                colour = tuple(rc[j] * (1 - 0.3 * mix) for j in range(3))
        if reflected:
            ripple = 0.85 + 0.06 * math.sin(y * 0.9 + math.sin(x * 0.02) * 3)
            colour = tuple(v * ripple * 0.9 + 20 for v in colour)
        return tuple(max(0, min(255, int(v))) for v in colour)

    return ppm(width, height, pixel)


# The application's palette: text, secondary text, accent, sidebar, hover.
INK = "#1F2225"
GREY = "#737477"
ACCENT = "#3A85F7"
SIDEBAR = "#F7F7F7"
LINE = "#E5E6E8"
HOVER = "#EBEBEC"
FONT = "DejaVu-Sans"
BOLD = "DejaVu-Sans-Bold"


def text(x, y, size, colour, words, font=FONT):
    return ["-font", font, "-pointsize", str(size), "-fill", colour, "-draw", f"text {x},{y} '{words}'"]


def rect(x0, y0, x1, y1, fill, radius=0, stroke=None):
    cmd = ["-fill", fill, "-stroke", stroke or "none"]
    if radius:
        cmd += ["-draw", f"roundrectangle {x0},{y0} {x1},{y1} {radius},{radius}"]
    else:
        cmd += ["-draw", f"rectangle {x0},{y0} {x1},{y1}"]
    return cmd + ["-stroke", "none"]


def bars(x, y, widths, gap=22, colour=LINE, height=8):
    out = []
    for n, w in enumerate(widths):
        out += rect(x, y + n * gap, x + w, y + n * gap + height, colour, 4)
    return out


ICONS = pathlib.Path(__file__).resolve().parents[2] / "assets"


def icon(name, x, y, size, colour, folder="icons"):
    """One of the application's own line icons, drawn at (x, y) through ImageMagick's path drawing."""
    svg = (ICONS / folder / f"{name}.svg").read_text()
    k = size / 24
    out = ["push graphic-context", f"translate {x},{y}", f"scale {k},{k}", f"stroke '{colour}'", "fill none",
           "stroke-width 2", "stroke-linecap round", "stroke-linejoin round"]
    for tag, attrs in re.findall(r"<(path|line|circle|rect|polyline|polygon)\b([^>]*)/?>", svg):
        at = dict(re.findall(r'([a-z0-9-]+)="([^"]*)"', attrs))
        if tag == "path":
            out.append(f"path '{at['d']}'")
        elif tag == "line":
            out.append(f"line {at['x1']},{at['y1']} {at['x2']},{at['y2']}")
        elif tag == "circle":
            cx, cy, r = float(at["cx"]), float(at["cy"]), float(at["r"])
            out.append(f"circle {cx},{cy} {cx + r},{cy}")
        elif tag == "rect":
            x0, y0, w, hh = (float(at.get(n, 0)) for n in ("x", "y", "width", "height"))
            rx = float(at.get("rx", 0))
            out.append(f"roundrectangle {x0},{y0} {x0 + w},{y0 + hh} {rx},{rx}" if rx else
                       f"rectangle {x0},{y0} {x0 + w},{y0 + hh}")
        else:
            out.append(f"{tag} {at['points']}")
    out.append("pop graphic-context")
    return ["-draw", "\n".join(out)]


SIDEBAR_ROWS = [(0, "Welcome to velto.md"), (0, "Text, headings and paragraphs"), (0, "Lists, quotes and callouts"),
                (0, "Tables and columns"), (0, "Code and equations"), (0, "Images, files and covers"),
                (0, "Organising and finding notes"), (1, "Reading list"), (1, "Weekly meeting"),
                (0, "Import, export and back-up"), (0, "Themes and shortcuts"), (0, "Playground")]


def home_screen():
    w, hgt, side = 1040, 640, 270
    cmd = rect(0, 0, side, hgt, SIDEBAR) + rect(side, 0, side + 1, hgt, LINE)
    cmd += icon("panel-left-close", 26, 16, 17, GREY) + icon("home", 58, 16, 17, GREY)
    cmd += icon("home", 22, 62, 18, GREY) + text(50, 76, 13, INK, "Home")
    cmd += text(22, 118, 13, "#333739", "My documents", BOLD) + icon("plus", side - 34, 104, 16, GREY)
    for n, (depth, title) in enumerate(SIDEBAR_ROWS):
        y = 132 + n * 31
        if n == 0:
            cmd += rect(14, y, side - 14, y + 30, "#E7E7E8", 9)
        x = 22 + depth * 18
        if n == 6:
            cmd += icon("chevron-down", x - 14, y + 10, 10, GREY)
        cmd += icon("doc", x, y + 6, 18, ACCENT if n == 0 else GREY) + text(x + 28, y + 20, 13, INK, title)
    cmd += rect(17, hgt - 58, side - 17, hgt - 57, "#EAEAEA")
    cmd += icon("settings-gear", 22, hgt - 40, 18, GREY) + text(50, hgt - 26, 13, INK, "Settings")
    left = side + 90
    cmd += text(left, 96, 32, INK, "Welcome to velto.md", BOLD)
    cmd += bars(left, 128, [540, 590, 360], 22, "#E3E4E6")
    cmd += text(left, 228, 20, INK, "Start here", BOLD)
    for n, wd in enumerate([270, 240, 200, 220]):
        y = 252 + n * 30
        cmd += text(left + 2, y + 11, 13, GREY, f"{n + 1}.") + rect(left + 26, y + 2, left + 26 + wd, y + 12, "#CFE0FD", 5)
    cmd += rect(left, 384, w - 60, 450, "#EEF4FF", 10) + rect(left + 20, 408, left + 36, 424, "#FFC60A", 8)
    cmd += bars(left + 50, 405, [430, 260], 20, "#C9DBFB")
    cmd += text(left, 500, 20, INK, "Make it yours", BOLD)
    for n, wd in enumerate([470, 430, 500]):
        y = 524 + n * 28
        cmd += rect(left + 6, y + 2, left + 12, y + 8, GREY, 3) + rect(left + 24, y, left + 24 + wd, y + 10, "#E3E4E6", 5)
    return w, hgt, cmd


# The first rows of the block menu with their icons and icon colours.
SLASH_ROWS = [("Text", "type", "#336DF4"), ("Heading 1", "heading-1", "#336DF4"),
              ("Heading 2", "heading-2", "#336DF4"), ("Heading 3", "heading-3", "#336DF4"),
              ("Numbered list", "list-ordered", "#5B65F5"), ("Bulleted list", "list", "#5B65F5"),
              ("Task", "todo", "#5B65F5"), ("Code block", "braces", "#35BD4B"), ("Quote", "quote", "#336DF4"),
              ("Callout", "callout", "#FF811A"), ("Divider", "divider", "#FF811A")]


def slash_menu():
    w, hgt = 600, 460
    cmd = text(40, 44, 16, INK, "/") + rect(50, 26, 51, 50, ACCENT)
    cmd += rect(28, 64, 300, 444, "#FFFFFF", 10, LINE)
    cmd += text(44, 88, 11, GREY, "Basic")
    for n, (label, name, colour) in enumerate(SLASH_ROWS):
        y = 98 + n * 31
        if n == 5:
            cmd += rect(36, y, 292, y + 30, HOVER, 7)
        cmd += icon(name, 48, y + 6, 18, colour, "editor-icons") + text(78, y + 20, 13, INK, label)
    cmd += bars(340, 34, [200, 170, 230, 120], 24)
    return w, hgt, cmd


def toolbar():
    w, hgt = 720, 190
    cmd = rect(40, 24, 680, 72, "#FFFFFF", 10, LINE)
    cmd += text(58, 54, 13, INK, "Text") + icon("chevron-down", 94, 43, 10, GREY, "editor-icons")
    cmd += rect(116, 34, 117, 62, LINE)
    x = 130
    for n, name in enumerate(["bold", "italic", "underline", "strikethrough", "code", "link"]):
        if n == 0:
            cmd += rect(x - 6, 32, x + 26, 64, HOVER, 7)
        cmd += icon(name, x, 37, 20, INK, "editor-icons")
        x += 44
    cmd += rect(x - 6, 34, x - 5, 62, LINE)
    cmd += text(x + 8, 55, 17, ACCENT, "A", BOLD) + icon("chevron-down", x + 26, 43, 10, GREY, "editor-icons")
    x += 58
    for name in ["align-left", "palette"]:
        cmd += icon(name, x, 37, 20, INK, "editor-icons")
        x += 44
    cmd += text(60, 136, 18, INK, "Select some text and the toolbar")
    cmd += rect(364, 116, 534, 144, "#D6E5FD", 3) + text(368, 136, 18, INK, "appears above it")
    return w, hgt, cmd


def draw(path, picture):
    w, hgt, cmd = picture
    subprocess.run(["convert", "-size", f"{w}x{hgt}", "xc:#FFFFFF", *cmd, *JPEG, str(path)], check=True)


JPEG = ["-strip", "-interlace", "none", "-sampling-factor", "4:2:0", "-quality", "82"]


# ---- The cheat sheet: one page of Helvetica (a base font, nothing embedded)

def pdf_text(t):
    return t.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def cheat_sheet():
    lines = ["BT", "/F2 24 Tf", "56 770 Td", f"({pdf_text('velto.md cheat sheet')}) Tj", "ET"]
    y = 730
    lines += ["BT", "/F2 13 Tf", f"56 {y} Td", "(Keyboard shortcuts) Tj", "ET"]
    for label, keys in KEY_WORDS:
        y -= 22
        lines += ["BT", "/F1 11 Tf", f"56 {y} Td", f"({pdf_text(label)}) Tj", "ET"]
        lines += ["BT", "/F1 11 Tf", f"260 {y} Td", f"({pdf_text(keys)}) Tj", "ET"]
    y -= 40
    lines += ["BT", "/F2 13 Tf", f"56 {y} Td", "(Typing shortcuts) Tj", "ET"]
    for typed, result in [("#  ##  ###", "Heading 1, 2, 3"), ("- ", "Bulleted list"), ("1. ", "Numbered list"),
                          ("[] ", "To-do"), ("> ", "Quote"), ("```", "Code block"), ("---", "Divider"),
                          ("**bold**  *italic*  `code`", "Formatting"), ("$x^2$", "Equation"),
                          ("/", "Block menu")]:
        y -= 22
        lines += ["BT", "/F3 11 Tf", f"56 {y} Td", f"({pdf_text(typed)}) Tj", "ET"]
        lines += ["BT", "/F1 11 Tf", f"260 {y} Td", f"({pdf_text(result)}) Tj", "ET"]
    lines += ["BT", "/F1 9 Tf", "56 48 Td", "(Your notes live as plain files in the library folder.) Tj", "ET"]
    stream = "\n".join(lines).encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for n, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


MEETING_NOTES = """# Weekly meeting, 2 March

## Present

Sam, Alex, Robin

## Decisions

- The spring release ships on the 24th.
- Feedback is collected in one shared document.

## Actions

- [x] Sam: send the summary
- [ ] Alex: book the room for the review
- [ ] Robin: draft the release notes
"""


def write(rel, data):
    path = ROOT / rel
    path.parent.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    path.write_bytes(data)


def main():
    for doc_id, xml in DOCS.items():
        write(f"docs/{doc_id}.xml", xml)
    write("index.json", index_json())
    write("format.json", json.dumps({"format": 1}, indent=2))
    write("assets/guides/meeting-notes.md", MEETING_NOTES)
    write("assets/guides/velto-md-cheatsheet.pdf", cheat_sheet())
    with tempfile.TemporaryDirectory() as tmp:
        raw = pathlib.Path(tmp) / "landscape.ppm"
        raw.write_bytes(landscape())
        cover = ROOT / "assets/guides/covers/landscape-2.jpg"
        cover.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["convert", str(raw), *JPEG, str(cover)], check=True)
    write("assets/guides/sample-photo.jpg", cover.read_bytes())
    draw(ROOT / "assets/guides/home.jpg", home_screen())
    draw(ROOT / "assets/guides/slash.jpg", slash_menu())
    draw(ROOT / "assets/guides/toolbar.jpg", toolbar())


if __name__ == "__main__":
    main()
