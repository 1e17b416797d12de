#!/usr/bin/env python3
"""Prints the readable text of an HTML file: tags go, entities become characters, block
elements start new lines, list items get a bullet, and script and style contents are left out.
Whitespace is collapsed as a browser would, except inside <pre>.

Usage: html2text.py FILE   (FILE is read as UTF-8; the text goes to standard output as UTF-8)
"""

import html.parser
import re
import sys

BLOCKS = {
    "address", "article", "aside", "blockquote", "center", "dd", "div", "dl", "dt",
    "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6",
    "header", "hr", "li", "main", "nav", "ol", "p", "pre", "section", "table", "tr", "ul",
}
PARAGRAPHS = {"p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "table", "ul", "ol"}
SKIPPED = {"script", "style", "head", "title"}


class TextWriter(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.skipping = 0
        self.preformatted = 0

    def _break(self, count):
        text = "".join(self.parts)
        if not text:
            return
        have = len(text) - len(text.rstrip("\n"))
        if have < count:
            self.parts.append("\n" * (count - have))

    def handle_starttag(self, tag, attrs):
        if tag in SKIPPED:
            self.skipping += 1
        elif tag == "br":
            self.parts.append("\n")
        elif tag in BLOCKS:
            self._break(2 if tag in PARAGRAPHS else 1)
            if tag == "li":
                self.parts.append("* ")
            elif tag == "hr":
                self.parts.append("-" * 20 + "\n")
            if tag == "pre":
                self.preformatted += 1
        elif tag in ("td", "th"):
            self.parts.append("\t")

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag in SKIPPED:
            self.skipping -= 1

    def handle_endtag(self, tag):
        if tag in SKIPPED:
            self.skipping = max(0, self.skipping - 1)
        elif tag in BLOCKS:
            if tag == "pre":
                self.preformatted = max(0, self.preformatted - 1)
            self._break(2 if tag in PARAGRAPHS else 1)

    def handle_data(self, data):
        if self.skipping:
            return
        if not self.preformatted:
            data = re.sub(r"[ \t\r\n\f]+", " ", data)
            text = "".join(self.parts)
            if (not text or text.endswith(("\n", " ", "\t"))) and data.startswith(" "):
                data = data[1:]
        self.parts.append(data)

    def text(self):
        lines = [line.rstrip(" ") for line in "".join(self.parts).split("\n")]
        return "\n".join(lines).strip("\n") + "\n"


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: html2text.py FILE\n")
        return 2
    with open(argv[1], encoding="utf-8", errors="replace") as source:
        writer = TextWriter()
        writer.feed(source.read())
        writer.close()
    result = writer.text()
    sys.stdout.buffer.write((result if result.strip() else "").encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
