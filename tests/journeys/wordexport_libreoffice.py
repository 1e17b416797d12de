#!/usr/bin/env python3
"""What LibreOffice reads of a Word 97 file a journey saved in its output folder: converted to
HTML, and to a flat OpenDocument text for the tab stops, which HTML does not show, every
property of the document is still there, its picture too. The argument names the check:
"word_save" (the default) for saved.doc of journey.document_word_save, "pasted_picture" for
pasted.doc of journey.document_paste_picture, "copied_picture" for the clipboard's RTF that
journey.document_copy_picture keeps as copied.rtf. Skipped (status 77) when LibreOffice is not
installed."""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

# What each saved document holds, as LibreOffice writes it out: (what, format, pattern).
WORD_SAVE = [
    ('the default font, Arial', 'html', r'p\.western \{ font-family: "Arial"'),
    ('the second font, Courier New', 'html', r'<font face="Courier New[^"]*">(<[^>]+>)*Courier New<'),
    ('bold', 'html', r'<b>bold</b>'),
    ('italic', 'html', r'<i>italic</i>'),
    ('underline', 'html', r'<u>underlined</u>'),
    ('colour', 'html', r'<font color="#ff0000">red</font>'),
    ('the centred paragraph', 'html', r'<p[^>]* align="center"[^>]*>\s*(<[^>]+>\s*)*A centred paragraph'),
    ('the indented paragraph', 'html', r'<p[^>]*margin-left: 0\.5in[^>]*>\s*(<[^>]+>\s*)*An indented\s+paragraph'),
    ('the picture, inline at its size', 'html', r'<img src="[^"]+\.png"[^>]* width="32" height="21"'),
    ('the tab stop at two inches', 'fodt', r'<style:tab-stop style:position="2in"/>'),
    ('the tab', 'fodt', r'Name<text:tab/>\s*Value'),
]

PASTED_PICTURE = [
    # Pasted a pixel a pixel: 24 by 16 pixels are 18 by 12 points, 24 by 16 CSS pixels.
    ('the picture, inline at its size', 'html', r'<img src="[^"]+\.png"[^>]* width="24" height="16"'),
]

COPIED_PICTURE = [
    # The clipboard's RTF of a paragraph holding a 64 by 48 pixel picture shown a pixel a pixel.
    ('the copied text', 'html', r'one\s*(<[^>]+>\s*)*<img'),
    ('the picture, inline at its size', 'html', r'<img src="[^"]+\.png"[^>]* width="64" height="48"'),
]

# By check: the journey, the file it saves, what the file holds, and its one PNG picture's
# size in pixels.
CHECKS = {
    'word_save': ('document_word_save', 'saved.doc', WORD_SAVE, (24, 16)),
    'pasted_picture': ('document_paste_picture', 'pasted.doc', PASTED_PICTURE, (24, 16)),
    'copied_picture': ('document_copy_picture', 'copied.rtf', COPIED_PICTURE, (64, 48)),
}


def convert(soffice, profile, document, kind, folder):
    subprocess.run([soffice, f'-env:UserInstallation=file://{profile}', '--headless',
                    '--convert-to', kind, '--outdir', folder, document],
                   check=True, capture_output=True, timeout=240)
    name = os.path.splitext(os.path.basename(document))[0]
    with open(os.path.join(folder, f'{name}.{kind}'), encoding='utf-8') as f:
        return f.read()


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    return struct.unpack('>II', head[16:24]) if head.startswith(b'\x89PNG') else None


def main(check='word_save'):
    journey, file_name, expected, picture_size = CHECKS[check]
    soffice = shutil.which('soffice')
    if not soffice:
        print('skipped: LibreOffice (soffice) is not installed')
        return 77
    out = os.environ.get('VX_JOURNEYS_OUT') or os.environ['VX_JOURNEYS_DEFAULT_OUT']
    saved = os.path.join(out, journey, file_name)
    if not os.path.exists(saved):
        print(f'FAIL: {saved} is missing: journey.{journey} saves it')
        return 1
    # A profile kept between runs: making a new one takes LibreOffice far longer than a
    # conversion.
    profile = os.path.join(out, f'libreoffice-profile-{os.getuid()}')
    try:
        os.makedirs(profile, exist_ok=True)
    except OSError:
        profile = tempfile.mkdtemp()
    with tempfile.TemporaryDirectory() as folder:
        document = os.path.join(folder, file_name)
        shutil.copyfile(saved, document)
        kinds = sorted({kind for _, kind, _ in expected})
        outputs = {kind: convert(soffice, profile, document, kind, folder) for kind in kinds}
        failures = [what for what, kind, pattern in expected
                    if not re.search(pattern, outputs[kind])]
        pictures = [name for name in os.listdir(folder) if name.endswith('.png')]
        if len(pictures) != 1 or png_size(os.path.join(folder, pictures[0])) != picture_size:
            failures.append(f'the {picture_size[0]} by {picture_size[1]} pixel PNG picture '
                            f'(found {pictures})')
        if failures:
            body = outputs['html'][outputs['html'].find('<body'):]
            print('FAIL: LibreOffice lost ' + '; '.join(failures) + '\n\n' + body)
            return 1
    print(f'LibreOffice keeps all {len(expected) + 1} properties of {saved}')
    return 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:2]))
