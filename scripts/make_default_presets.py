#!/usr/bin/env python3
"""Writes the default presets shipped in data/defpresets/ from the table below.

Every line is first checked and normalised by the project's own parser
(`lumenade-cli parse`), so a preset only ever holds lines that this build runs; the files are
then written exactly as the program's preset writer writes them: UTF-16 LE with a byte order
mark, the magic line, the comment lines ("//" + text), the invocation lines, each line ended
by CR LF. The core tests compare every shipped file with the writer's output.

Usage:
  scripts/make_default_presets.py [--cli PATH] [--out DIR] [--preview DIR]

--preview DIR applies every written preset to data/default.jpg with
`lumenade-cli test-presets` and leaves the images and test.html in DIR for looking at.
"""

import argparse
import os
import shutil
import subprocess
import sys

MAGIC = "Lumenade FX Preset"

# Lines used by several presets: a result mixed back with the image before it.
def mixed(lines, keep_original):
    """Runs `lines` on a stored copy's image and mixes the original back in by keep_original."""
    return ["SaveToStock,x1"] + lines + [
        "BlendWithStock,x1,i1,d%s" % keep_original, "DeleteStockImage,x1"]

def added(lines):
    """Runs `lines`, which draw light on black, and adds that light to the image before them."""
    return ["SaveToStock,x1"] + lines + ["BlendWithStock,x1,i11,d1", "DeleteStockImage,x1"]

PENCIL = ["SoftenA,x1,i5,d1,i0,i0", "Blur,x1,i1,i0", "SketchA,x1,i1,i0,i0",
          "SoftenA,x1,i10,d1,i0,i0"]

# (folder, name, comment lines, invocation lines)
PRESETS = [
    # ---- Light and colour
    ("Light and colour", "Warm afternoon",
     ["Golden, warmer and richer colours, like low afternoon sun.",
      "Good for portraits, food and indoor shots that came out cold or grey."],
     ["Truncate,x1", "Tint,x1,d0.3,d1,d0.75,d0.3", "Saturation,x1,d1.4",
      "AddAndMul,x1,d0.02,d1.05"]),
    ("Light and colour", "Cool morning",
     ["Cools the picture towards blue and adds a touch of contrast.",
      "Good for snow, water and city scenes, and for shots under lamps that look too yellow."],
     ["Truncate,x1", "Tint,x1,d0.3,d0.5,d0.75,d1", "Saturation,x1,d1.2",
      "AddAndMul,x1,d-0.05,d1.1"]),
    ("Light and colour", "Vivid colours",
     ["Much stronger colours with a little more contrast.",
      "Good for flowers, markets, sunsets and photos taken on a dull day."],
     ["Saturation,x1,d1.4", "AddAndMul,x1,d-0.05,d1.1"]),
    ("Light and colour", "Black and white",
     ["A grey picture with extra contrast.",
      "Good for portraits, street scenes and photos of strong shapes and textures."],
     ["GreyScale,x1", "AddAndMul,x1,d-0.1,d1.2"]),
    ("Light and colour", "Sepia",
     ["Brown-toned monochrome, like an old photograph.",
      "Good for portraits, old buildings and still lifes."],
     ["GreyScale,x1"] + mixed(["Truncate,x1", "Tint,x1,d1,d0.7,d0.5,d0.3"], "0.2") +
     ["AddAndMul,x1,d0.03,d0.95"]),
    ("Light and colour", "Cyanotype",
     ["Blue-toned monochrome, like an old blueprint print.",
      "Good for architecture, plants and leaves, and winter scenes."],
     ["GreyScale,x1", "Truncate,x1", "Tint,x1,d0.8,d0.4,d0.55,d0.8"]),
    ("Light and colour", "Open shadows",
     ["Brightens the dark parts and leaves the highlights almost as they are.",
      "Good for backlit people, dark interiors and underexposed photos."],
     mixed(["Lighten,x1"], "0.5")),
    ("Light and colour", "Rich and dramatic",
     ["Deeper shadows, stronger colours and more contrast.",
      "Good for landscapes under a stormy sky, food and cars."],
     mixed(["Darken,x1"], "0.3") + ["Saturation,x1,d1.2", "AddAndMul,x1,d-0.08,d1.15"]),
    ("Light and colour", "High key",
     ["A bright, light picture with soft, gentle colours.",
      "Good for portraits on light backgrounds, babies and weddings."],
     ["Lighten,x1", "AddAndMul,x1,d0.05,d1", "Saturation,x1,d0.8"]),
    # ---- Soft and dreamy
    ("Soft and dreamy", "Soft focus",
     ["Lays a blurred copy over the picture: the detail stays, wrapped in a soft haze.",
      "Good for portraits, flowers and romantic scenes."],
     mixed(["Blur,x1,i8,i0"], "0.5")),
    ("Soft and dreamy", "Dreamy glow",
     ["A luminous, glowing look: a brightened, blurred copy is multiplied into the picture.",
      "Good for landscapes, forests and flowers in good light."],
     ["SaveToStock,x1", "AddAndMul,x1,d0,d1.3", "Blur,x1,i10,i0", "BlendWithStock,x1,i2,d0.6",
      "DeleteStockImage,x1"]),
    ("Soft and dreamy", "Warm bloom",
     ["Bright parts glow and spill their colour into their surroundings.",
      "Good for candles, lamps, sunlit windows and streets at night."],
     ["BloomStars,x1,i30,d0.3,i3,i1,d1"]),
    ("Soft and dreamy", "Pastel",
     ["Pale, soft pastel colours with lowered contrast.",
      "Good for spring scenes, children and light interiors."],
     ["Saturation,x1,d0.6", "AddAndMul,x1,d0.15,d0.85", "SoftenA,x1,i10,d1,i0,i0"]),
    ("Soft and dreamy", "Misty morning",
     ["Adds a light haze and fades the colours, like morning mist.",
      "Good for landscapes, lakes and woods."],
     ["AddAndMul,x1,d0.25,d0.7", "Blur,x1,i2,i0", "Saturation,x1,d0.7"]),
    ("Soft and dreamy", "Smooth skin",
     ["Smooths fine texture such as skin while keeping the outlines.",
      "Good for close-up portraits; use a lower effect percent for a lighter touch."],
     mixed(["SoftenA,x1,i10,d1,i0,i0", "Blur,x1,i1,i0"], "0.35")),
    ("Soft and dreamy", "Diffuse glow",
     ["Spreads the light softly in every direction.",
      "Good for backlit portraits, white dresses and snow."],
     mixed(["Diffuse4,x1"], "0.5")),
    ("Soft and dreamy", "Soft radial glow",
     ["A soft glow spreading outwards from the centre, with a light edge.",
      "Good for photos whose subject sits in the middle."],
     ["RadialBlur,x8"]),
    # ---- Sketch and drawing
    ("Sketch and drawing", "Pencil sketch",
     ["A grey pencil drawing of the outlines on white paper.",
      "Good for buildings, objects and portraits with clear outlines."],
     PENCIL),
    ("Sketch and drawing", "Coloured pencil",
     ["Outlines drawn with coloured pencils in the photo's own colours.",
      "Good for colourful objects, toys and flowers."],
     ["SoftenA,x1,i5,d1,i0,i0", "Blur,x1,i1,i0", "SketchA,x1,i1,i1,i0",
      "SoftenA,x1,i10,d1,i0,i0"]),
    ("Sketch and drawing", "Ink drawing",
     ["Bold black ink lines with hatched texture.",
      "Good for architecture, wood and other textured surfaces."],
     ["Blur,x1,i1,i0", "SketchA,x1,i0,i0,i0"]),
    ("Sketch and drawing", "Charcoal",
     ["Heavy, dark charcoal strokes on light paper.",
      "Good for portraits and still lifes with strong light and shade."],
     ["SoftenA,x1,i10,d1,i0,i0", "Blur,x1,i2,i0", "SketchA,x1,i2,i0,i0", "Darken,x1"]),
    ("Sketch and drawing", "Sepia sketch",
     ["Fine brown lines with a hint of the photo's colours.",
      "Good for old towns, interiors and travel photos."],
     ["SoftenA,x1,i5,d1,i0,i0", "Blur,x1,i1,i0", "SketchA,x1,i1,i0,i3"]),
    ("Sketch and drawing", "Ink and wash",
     ["Smoothed areas of colour with dark ink outlines, like an ink and wash painting.",
      "Good for still lifes, boats and buildings."],
     ["SoftenB,x1,i3,d1,i0,i0", "SketchA,x1,i0,i0,i2"]),
    ("Sketch and drawing", "Watercolour",
     ["Painted patches of colour with soft pencil lines over them.",
      "Good for landscapes, gardens and street scenes."],
     ["SoftenB,x1,i4,d1,i0,i0", "Saturation,x1,d1.2", "SaveToStock,x1",
      "SketchA,x1,i1,i0,i0", "BlendWithStock,x1,i2,d1", "DeleteStockImage,x1"]),
    ("Sketch and drawing", "Blue ink",
     ["A pencil sketch drawn in dark blue ink.",
      "Good for technical subjects, machines and buildings."],
     PENCIL + ["Darken,x1", "Truncate,x1", "Tint,x1,d0.6,d0.25,d0.3,d0.65"]),
    # ---- Frames and vignettes
    ("Frames and vignettes", "Gentle vignette",
     ["Darkens the corners gently to draw the eye to the middle.",
      "Good for almost any photo with a central subject."],
     mixed(["FrameA,x1,i1,i0,i1"], "0.4")),
    ("Frames and vignettes", "Dark oval frame",
     ["An oval window in black, with a soft edge.",
      "Good for portraits and single objects."],
     ["FrameA,x1,i1,i0,i2"]),
    ("Frames and vignettes", "White oval frame",
     ["An oval window fading out to white, like an old cameo.",
      "Good for portraits, babies and wedding photos."],
     ["FrameA,x1,i1,i1,i3"]),
    ("Frames and vignettes", "Round porthole",
     ["A round window in black with a sharper edge.",
      "Good for a single subject in the centre of the picture."],
     ["FrameA,x1,i0,i0,i5"]),
    ("Frames and vignettes", "White soft edges",
     ["The picture fades to white towards its edges and corners.",
      "Good for greeting cards and light, airy photos."],
     ["FrameA,x1,i2,i1,i4"]),
    ("Frames and vignettes", "Spotlight",
     ["Colour stays in the centre and fades with the light towards the edges.",
      "Good for a person or object on a busy background."],
     ["RadialSaturation,x1", "FrameA,x1,i1,i0,i1"]),
    ("Frames and vignettes", "Glitter frame",
     ["A border of coloured, glowing sparkles around the picture.",
      "Good for party photos, birthdays and holiday cards."],
     added(["FrameGlitter1,x1", "BloomStars,x1,i20,d1,i0,i1,d1"])),
    ("Frames and vignettes", "Sparkling edges",
     ["White star sparkles along the edges of the picture.",
      "Good for winter photos, weddings and greeting cards."],
     added(["FrameGlitter2,x1", "BloomStars,x1,i15,d1.5,i0,i0,d1"])),
    # ---- Sparkle
    ("Sparkle", "Glitter",
     ["Small twinkling stars on the brightest spots; new positions every time.",
      "Good for jewellery, glass, water and lights."],
     ["AddStars,x1,i20,d0.5,i2,i0,i50,i-1"]),
    ("Sparkle", "Big twinkles",
     ["Fewer, larger stars in the colours of the spots they sit on.",
      "Good for night scenes, fireworks and shiny objects."],
     ["AddStars,x1,i40,d1,i3,i1,i30,i-1"]),
    ("Sparkle", "Disco lights",
     ["Many small stars in changing colours.",
      "Good for party and dance photos."],
     ["AddStars,x1,i20,d0.5,i2,i2,i100,i-1"]),
    ("Sparkle", "Star burst",
     ["Bright highlights burst into large, soft cross-shaped stars.",
      "Good for lamps, the sun through leaves and reflections on metal."],
     ["BloomStars,x1,i60,d0.5,i4,i0,d1"]),
    ("Sparkle", "Starry night",
     ["Darkens the picture and scatters stars over its dark parts.",
      "Good for evening scenes and dark backgrounds."],
     ["AddAndMul,x1,d0,d0.6", "AddStars,x1,i30,d1,i-2,i0,i80,i-1"]),
    ("Sparkle", "Fairy dust",
     ["Trails of golden glitter drifting across the picture.",
      "Good for children's photos, gifts and festive scenes."],
     added(["Render2,x1", "BloomStars,x1,i20,d2,i0,i1,d1"])),
    # ---- Special
    ("Special", "Negative",
     ["Turns the picture into its negative: light becomes dark and colours their opposites.",
      "Good for striking graphic effects and for checking film scans."],
     ["Negative,x1"]),
    ("Special", "Laser net",
     ["Lays a glowing net of fine lines over the picture.",
      "Good for technology, night scenes and posters."],
     ["SaveToStock,x1", "Laser,x1", "BlendWithStock,x1,i11,d0.5", "DeleteStockImage,x1"]),
    ("Special", "Breeze",
     ["Smears a ghost of the picture sideways, as if blown by the wind.",
      "Good for moving subjects: runners, cyclists, cars."],
     mixed(["Wind,x1"], "0.5")),
    ("Special", "Rainy window",
     ["Streaks running down the picture, like looking through a wet window.",
      "Good for city scenes, street lights and moody portraits."],
     mixed(["Rain,x1"], "0.45")),
    ("Special", "Poster",
     ["Flat areas of a few strong colours, like a printed poster.",
      "Good for simple subjects with large shapes."],
     ["SoftenC,x1,i20,d3,i0,i0", "Posterize,x1,i6", "Saturation,x1,d1.3"]),
    ("Special", "Pop art",
     ["Very few, very bright colours.",
      "Good for portraits and objects against a plain background."],
     ["Posterize,x1,i4", "Saturation,x1,d1.5"]),
    ("Special", "Psychedelic",
     ["Folds the tones over so that the colours swap into wild, glowing ones.",
      "Good for abstract pictures, flowers and party posters."],
     ["ShiftDown,x1", "Absolute,x1", "AddAndMul,x1,d0,d2", "Negative,x1",
      "Saturation,x1,d1.3"]),
    ("Special", "Cross process",
     ["Yellow-green highlights and hard contrast, like film developed in the wrong bath.",
      "Good for fashion, street and summer photos."],
     ["Truncate,x1", "Tint,x1,d0.2,d0.6,d0.9,d0.55", "AddAndMul,x1,d-0.1,d1.2",
      "Saturation,x1,d1.2"]),
]


def canonical_lines(cli, lines):
    """The lines as the program prints them; stops with a message if any does not parse."""
    out = subprocess.run([cli, "parse"] + lines, capture_output=True, text=True)
    printed = out.stdout.splitlines()
    bad = [l for l in printed if l.startswith("invalid: ")]
    if out.returncode != 0 or bad or len(printed) != len(lines):
        sys.exit("lines do not parse: %s" % (bad or lines))
    return printed


def preset_bytes(comments, lines):
    text = "".join(l + "\r\n" for l in [MAGIC] + ["//" + c for c in comments] + lines)
    return b"\xff\xfe" + text.encode("utf-16-le")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cli", default=os.path.join(root, "build", "src", "cli", "lumenade-cli"))
    ap.add_argument("--out", default=os.path.join(root, "data", "defpresets"))
    ap.add_argument("--preview")
    args = ap.parse_args()

    names = [(f, n) for f, n, _, _ in PRESETS]
    if len(set(names)) != len(names):
        sys.exit("two presets share a name")
    if os.path.isdir(args.out):
        shutil.rmtree(args.out)
    for folder, name, comments, lines in PRESETS:
        os.makedirs(os.path.join(args.out, folder), exist_ok=True)
        path = os.path.join(args.out, folder, name + ".lmx")
        with open(path, "wb") as f:
            f.write(preset_bytes(comments, canonical_lines(args.cli, lines)))
    print("%d presets in %d folders written to %s" %
          (len(PRESETS), len({f for f, _ in names}), args.out))

    if args.preview:
        image = os.path.join(root, "data", "default.jpg")
        subprocess.run([args.cli, "test-presets", args.out, image, args.preview], check=True,
                       stdout=subprocess.DEVNULL)
        print("previews and test.html in %s" % args.preview)


if __name__ == "__main__":
    main()
