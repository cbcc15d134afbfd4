#!/usr/bin/env python3
"""Writes the generated style documents (tokens.css, prose.css, palette.json) into ../data.

Run by hand after changing a table here; the build embeds whatever data/ holds.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")

SHADES = ["50", "100", "200", "300", "400", "500", "600", "700", "800", "900", "950"]
CURVE = [97.5, 94.5, 89.5, 82.0, 72.5, 63.5, 56.0, 49.0, 42.5, 37.5, 26.0]
WEIGHT = [0.1, 0.2, 0.4, 0.6, 0.85, 1.0, 0.8, 0.6, 0.4, 0.3, 0.2]
CHROMA = [0.08, 0.17, 0.3, 0.5, 0.78, 1.0, 1.0, 0.88, 0.74, 0.6, 0.42]
# name, hue, chroma at 500, lightness at 500
COLOURS = [
    ("red", 25.331, 0.237, 63.7), ("orange", 47.604, 0.213, 70.5), ("amber", 70.08, 0.188, 76.9),
    ("yellow", 85.87, 0.184, 79.5), ("lime", 131.684, 0.219, 76.8), ("green", 149.579, 0.194, 72.3),
    ("emerald", 162.48, 0.17, 69.6), ("teal", 182.503, 0.14, 70.4), ("cyan", 215.221, 0.143, 71.5),
    ("sky", 237.323, 0.169, 68.5), ("blue", 259.815, 0.214, 62.3), ("indigo", 277.117, 0.233, 58.5),
    ("violet", 292.717, 0.25, 60.6), ("purple", 303.9, 0.265, 62.7), ("fuchsia", 322.15, 0.293, 66.7),
    ("pink", 354.308, 0.246, 65.6), ("rose", 16.439, 0.246, 64.5), ("slate", 257.417, 0.046, 55.4),
    ("gray", 264.695, 0.033, 55.1), ("zinc", 285.885, 0.016, 55.2), ("neutral", 0.0, 0.0, 55.6),
    ("stone", 58.071, 0.011, 55.3), ("mauve", 325.6, 0.021, 55.0), ("olive", 110.2, 0.026, 56.1),
    ("mist", 220.4, 0.018, 56.0), ("taupe", 44.7, 0.019, 55.2),
]


def trim(x, digits):
    text = f"{x:.{digits}f}".rstrip("0").rstrip(".")
    return text if text not in ("", "-0") else "0"


def palette():
    out = {}
    for name, hue, chroma, l500 in COLOURS:
        shades = {}
        for i, shade in enumerate(SHADES):
            light = CURVE[i] + (l500 - 63.5) * WEIGHT[i]
            c = chroma * CHROMA[i]
            if chroma == 0:
                shades[shade] = f"oklch({trim(light, 1)}% 0 0)"
            else:
                shades[shade] = f"oklch({trim(light, 1)}% {trim(c, 3)} {trim(hue, 3)})"
        out[name] = shades
    return out


PROSE_KEYS = [
    ("body", "700"), ("headings", "900"), ("lead", "600"), ("links", "900"), ("bold", "900"),
    ("counters", "500"), ("bullets", "300"), ("hr", "200"), ("quotes", "900"), ("quote-borders", "200"),
    ("captions", "500"), ("kbd", "900"), ("kbd-shadows", None), ("code", "900"), ("pre-code", "200"),
    ("pre-bg", "800"), ("th-borders", "300"), ("td-borders", "200"),
]
INVERT = {
    "body": "300", "headings": "#fff", "lead": "400", "links": "#fff", "bold": "#fff", "counters": "400",
    "bullets": "600", "hr": "700", "quotes": "100", "quote-borders": "700", "captions": "400", "kbd": "#fff",
    "kbd-shadows": "rgb(255 255 255 / 10%)", "code": "#fff", "pre-code": "300", "pre-bg": "rgb(0 0 0 / 50%)",
    "th-borders": "600", "td-borders": "700",
}


def prose_themes(pal):
    themes = {}
    for name in ["gray", "neutral", "slate", "stone", "zinc"]:
        shades = pal[name]
        theme = {}
        for key, shade in PROSE_KEYS:
            theme[key] = shades[shade] if shade else f"color-mix(in oklab, {shades['900']} 10%, transparent)"
        for key, _ in PROSE_KEYS:
            v = INVERT[key]
            theme["invert-" + key] = shades[v] if v[0].isdigit() else v
        themes[name] = theme
    themes["invert"] = {key: f"var(--os-prose-invert-{key})" for key, _ in PROSE_KEYS}
    return themes


def write(name, text):
    with open(os.path.join(DATA, name), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


# ---------------------------------------------------------------- tokens

BRAND_LIGHT = [
    ("--os-background", "hsl(40, 33.3333%, 98.8235%)"), ("--os-foreground", "hsl(24, 9.8039%, 10%)"),
    ("--os-primary", "hsl(15.1111, 55.5556%, 52.3529%)"), ("--os-primary-foreground", "hsl(0, 0%, 100%)"),
    ("--os-secondary", "hsl(37.5, 30.7692%, 94.902%)"), ("--os-secondary-foreground", "hsl(24, 9.8039%, 10%)"),
    ("--os-muted", "hsl(40, 20%, 95.098%)"), ("--os-muted-foreground", "hsl(25, 5.2632%, 44.7059%)"),
    ("--os-border", "hsl(34.2857, 17.0732%, 88.0392%)"), ("--os-destructive", "hsl(0, 72.2222%, 50.5882%)"),
    ("--os-destructive-foreground", "hsl(0, 0%, 100%)"),
]
BRAND_DARK = [
    ("--os-background", "hsl(24, 9.8039%, 8%)"), ("--os-foreground", "hsl(40, 20%, 95.098%)"),
    ("--os-primary", "hsl(14.7692, 63.1068%, 59.6078%)"), ("--os-primary-foreground", "hsl(24, 9.8039%, 8%)"),
    ("--os-secondary", "hsl(24, 7.0423%, 16.2745%)"), ("--os-secondary-foreground", "hsl(40, 20%, 95.098%)"),
    ("--os-muted", "hsl(24, 7.0423%, 16.2745%)"), ("--os-muted-foreground", "hsl(30, 6.4935%, 62.7451%)"),
    ("--os-border", "hsl(24, 6.4935%, 22.1569%)"), ("--os-destructive", "hsl(0, 62.8205%, 54.1176%)"),
    ("--os-destructive-foreground", "hsl(0, 0%, 100%)"),
]


def semantic(dark):
    card = "hsl(24, 9.8039%, 11%)" if dark else "hsl(0, 0%, 100%)"
    fg = "var(--os-foreground)"
    rows = [
        ("--background", "var(--os-background)"), ("--foreground", fg), ("--card", card),
        ("--card-foreground", fg), ("--popover", card), ("--popover-foreground", fg),
        ("--primary", "var(--os-primary)"), ("--primary-foreground", "var(--os-primary-foreground)"),
        ("--secondary", "var(--os-secondary)"), ("--secondary-foreground", "var(--os-secondary-foreground)"),
        ("--muted", "var(--os-muted)"), ("--muted-foreground", "var(--os-muted-foreground)"),
        ("--accent", "var(--secondary)"), ("--accent-foreground", "var(--secondary-foreground)"),
        ("--destructive", "var(--os-destructive)"),
        ("--destructive-foreground", "var(--os-destructive-foreground)"),
        ("--border", "var(--os-border)"), ("--input", "var(--os-border)"),
        ("--ring", "var(--os-primary)" if dark else "var(--primary)"),
    ]
    charts = (["hsl(14.7692, 63.1068%, 59.6078%)", "hsl(173, 58%, 45%)", "hsl(43, 74%, 60%)",
               "hsl(280, 55%, 65%)", "hsl(340, 70%, 62%)"] if dark else
              ["hsl(15.1111, 55.5556%, 52.3529%)", "hsl(173, 58%, 39%)", "hsl(43, 74%, 56%)",
               "hsl(280, 50%, 56%)", "hsl(340, 65%, 55%)"])
    rows += [(f"--chart-{i + 1}", c) for i, c in enumerate(charts)]
    rows += [
        ("--sidebar", "hsl(24, 9.8039%, 10%)" if dark else "hsl(40, 25%, 97.2549%)"),
        ("--sidebar-foreground", fg), ("--sidebar-primary", "var(--os-primary)"),
        ("--sidebar-primary-foreground", "var(--os-primary-foreground)"),
        ("--sidebar-accent", "var(--os-secondary)"), ("--sidebar-accent-foreground", "var(--os-secondary-foreground)"),
        ("--sidebar-border", "var(--os-border)"), ("--sidebar-ring", "var(--ring)"),
    ]
    return rows


CONTAINERS = [("3xs", "16rem"), ("2xs", "18rem"), ("xs", "20rem"), ("sm", "24rem"), ("md", "28rem"),
              ("lg", "32rem"), ("xl", "36rem"), ("2xl", "42rem"), ("3xl", "48rem"), ("4xl", "56rem"),
              ("5xl", "64rem"), ("6xl", "72rem"), ("7xl", "80rem"), ("8xl", "88rem"), ("9xl", "96rem"),
              ("10xl", "104rem")]


def shared_tokens():
    rows = [("--radius", "0.5rem"), ("--radius-none", "0px"),
            ("--radius-xs", "calc(var(--radius) * 0.4)"), ("--radius-sm", "calc(var(--radius) * 0.6)"),
            ("--radius-md", "calc(var(--radius) * 0.8)"), ("--radius-lg", "var(--radius)"),
            ("--radius-xl", "calc(var(--radius) * 1.4)"), ("--radius-2xl", "calc(var(--radius) * 1.8)"),
            ("--radius-3xl", "calc(var(--radius) * 2.2)"), ("--radius-4xl", "calc(var(--radius) * 2.6)"),
            ("--radius-full", "9999px"), ("--spacing", "0.25rem"),
            ("--font-sans", 'ui-sans-serif, system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", '
                            'Arial, "Noto Sans", sans-serif, "Apple Color Emoji", "Segoe UI Emoji", '
                            '"Segoe UI Symbol", "Noto Color Emoji"'),
            ("--font-serif", 'ui-serif, Georgia, Cambria, "Times New Roman", Times, serif'),
            ("--font-mono", 'ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, "Liberation Mono", '
                            '"Courier New", monospace'),
            ("--font-heading", "var(--font-sans)"), ("--default-font-family", "var(--font-sans)"),
            ("--default-mono-font-family", "var(--font-mono)")]
    sizes = [("xs", "0.75rem", "calc(1 / 0.75)"), ("sm", "0.875rem", "calc(1.25 / 0.875)"),
             ("base", "1rem", "calc(1.5 / 1)"), ("lg", "1.125rem", "calc(1.75 / 1.125)"),
             ("xl", "1.25rem", "calc(1.75 / 1.25)"), ("2xl", "1.5rem", "calc(2 / 1.5)"),
             ("3xl", "1.875rem", "calc(2.25 / 1.875)"), ("4xl", "2.25rem", "calc(2.5 / 2.25)"),
             ("5xl", "3rem", "1"), ("6xl", "3.75rem", "1"), ("7xl", "4.5rem", "1"), ("8xl", "6rem", "1"),
             ("9xl", "8rem", "1")]
    for name, size, lh in sizes:
        rows += [(f"--text-{name}", size), (f"--text-{name}--line-height", lh)]
    for name, w in [("thin", 100), ("extralight", 200), ("light", 300), ("normal", 400), ("medium", 500),
                    ("semibold", 600), ("bold", 700), ("extrabold", 800), ("black", 900)]:
        rows.append((f"--font-weight-{name}", str(w)))
    for name, v in [("tighter", "-0.05em"), ("tight", "-0.025em"), ("normal", "0em"), ("wide", "0.025em"),
                    ("wider", "0.05em"), ("widest", "0.1em")]:
        rows.append((f"--tracking-{name}", v))
    # --leading-none backs the text-size/none line heights.
    for name, v in [("none", "1"), ("tight", "1.25"), ("snug", "1.375"), ("normal", "1.5"), ("relaxed", "1.625"),
                    ("loose", "2")]:
        rows.append((f"--leading-{name}", v))
    rows += [(f"--container-{n}", w) for n, w in CONTAINERS]
    rows += [("--shadow-2xs", "0 1px rgb(0 0 0 / 0.05)"), ("--shadow-xs", "0 1px 2px 0 rgb(0 0 0 / 0.05)"),
             ("--shadow-sm", "0 1px 3px 0 rgb(0 0 0 / 0.1), 0 1px 2px -1px rgb(0 0 0 / 0.1)"),
             ("--shadow-md", "0 4px 6px -1px rgb(0 0 0 / 0.1), 0 2px 4px -2px rgb(0 0 0 / 0.1)"),
             ("--shadow-lg", "0 10px 15px -3px rgb(0 0 0 / 0.1), 0 4px 6px -4px rgb(0 0 0 / 0.1)"),
             ("--shadow-xl", "0 20px 25px -5px rgb(0 0 0 / 0.1), 0 8px 10px -6px rgb(0 0 0 / 0.1)"),
             ("--shadow-2xl", "0 25px 50px -12px rgb(0 0 0 / 0.25)")]
    rows += [(f"--blur-{n}", v) for n, v in [("xs", "4px"), ("sm", "8px"), ("md", "12px"), ("lg", "16px"),
                                            ("xl", "24px"), ("2xl", "40px"), ("3xl", "64px")]]
    rows += [("--ease-in", "cubic-bezier(0.4, 0, 1, 1)"), ("--ease-out", "cubic-bezier(0, 0, 0.2, 1)"),
             ("--ease-in-out", "cubic-bezier(0.4, 0, 0.2, 1)"), ("--aspect-video", "16 / 9"),
             ("--default-transition-duration", "150ms"),
             ("--default-transition-timing-function", "cubic-bezier(0.4, 0, 0.2, 1)"),
             ("--animate-duration-fast", "150ms"), ("--animate-duration", "300ms"),
             ("--animate-duration-slow", "500ms"), ("--animate-ease", "cubic-bezier(0.4, 0, 0.2, 1)"),
             ("--animate-stagger", "60ms")]
    return rows


def block(rows, indent):
    return "\n".join(f"{indent}{k}: {v};" for k, v in rows)


def tokens():
    light = BRAND_LIGHT + semantic(False) + shared_tokens()
    dark = BRAND_DARK + semantic(True)
    assert len(light) == 149, len(light)
    assert len(dark) == 43, len(dark)
    return f"""/*
 * Tokens de diseño de Orvane (capa "tokens").
 * El generador copia este documento entero al principio de la hoja cuando la opción
 * tokens está activa: colores de marca y semánticos, forma, tipografía, sombras y movimiento.
 * El tema oscuro se aplica con .dark, con [data-theme="dark"] o, sin tema fijado, por la
 * preferencia del sistema.
 */
@layer tokens {{
  :root, [data-theme="light"], .light {{
{block(light, "    ")}
  }}

  .dark, [data-theme="dark"] {{
{block(dark, "    ")}
  }}

  @media (prefers-color-scheme: dark) {{
    :root:not([data-theme]):not(.light) {{
{block(dark, "      ")}
    }}
  }}
}}
"""


# ---------------------------------------------------------------- prose

def sel(cls, element, pseudo=""):
    return f".{cls} :where({element}):not(:where(.not-prose, .not-prose *)){pseudo}"


V = lambda k: f"var(--os-prose-{k})"

PROSE_RULES = [
    ("p", "", [("margin-top", "1.25em"), ("margin-bottom", "1.25em")]),
    ('[class~="lead"]', "", [("color", V("lead"))]),
    ("a", "", [("color", V("links")), ("text-decoration", "underline"), ("font-weight", "500")]),
    ("strong", "", [("color", V("bold")), ("font-weight", "600")]),
    ("a strong", "", [("color", "inherit")]),
    ("blockquote strong", "", [("color", "inherit")]),
    ("thead th strong", "", [("color", "inherit")]),
    ("ol", "", [("list-style-type", "decimal")]),
    ('ol[type="A"]', "", [("list-style-type", "upper-alpha")]),
    ('ol[type="a"]', "", [("list-style-type", "lower-alpha")]),
    ('ol[type="A" s]', "", [("list-style-type", "upper-alpha")]),
    ('ol[type="a" s]', "", [("list-style-type", "lower-alpha")]),
    ('ol[type="I"]', "", [("list-style-type", "upper-roman")]),
    ('ol[type="i"]', "", [("list-style-type", "lower-roman")]),
    ('ol[type="I" s]', "", [("list-style-type", "upper-roman")]),
    ('ol[type="i" s]', "", [("list-style-type", "lower-roman")]),
    ('ol[type="1"]', "", [("list-style-type", "decimal")]),
    ("ul", "", [("list-style-type", "disc")]),
    ("ol > li", "::marker", [("font-weight", "400"), ("color", V("counters"))]),
    ("ul > li", "::marker", [("color", V("bullets"))]),
    ("dt", "", [("color", V("headings")), ("font-weight", "600")]),
    ("hr", "", [("border-color", V("hr")), ("border-top-width", "1px")]),
    ("blockquote", "", [("font-weight", "500"), ("font-style", "italic"), ("color", V("quotes")),
                        ("border-inline-start-width", "0.25rem"), ("border-inline-start-color", V("quote-borders")),
                        ("quotes", '"\\201C""\\201D""\\2018""\\2019"')]),
    ("blockquote p:first-of-type", "::before", [("content", "open-quote")]),
    ("blockquote p:last-of-type", "::after", [("content", "close-quote")]),
    ("h1", "", [("color", V("headings")), ("font-weight", "800")]),
    ("h1 strong", "", [("font-weight", "900"), ("color", "inherit")]),
    ("h2", "", [("color", V("headings")), ("font-weight", "700")]),
    ("h2 strong", "", [("font-weight", "800"), ("color", "inherit")]),
    ("h3", "", [("color", V("headings")), ("font-weight", "600")]),
    ("h3 strong", "", [("font-weight", "700"), ("color", "inherit")]),
    ("h4", "", [("color", V("headings")), ("font-weight", "600")]),
    ("h4 strong", "", [("font-weight", "700"), ("color", "inherit")]),
    ("img", "", [("margin-top", "2em"), ("margin-bottom", "2em")]),
    ("picture", "", [("display", "block")]),
    ("video", "", [("margin-top", "2em"), ("margin-bottom", "2em")]),
    ("kbd", "", [("font-weight", "500"), ("font-family", "inherit"), ("color", V("kbd")),
                 ("box-shadow", f"0 0 0 1px {V('kbd-shadows')}, 0 3px 0 {V('kbd-shadows')}")]),
    ("code", "", [("color", V("code")), ("font-weight", "600")]),
    ("code", "::before", [("content", '"`"')]),
    ("code", "::after", [("content", '"`"')]),
    ("a code", "", [("color", "inherit")]),
    ("h1 code", "", [("color", "inherit")]),
    ("h2 code", "", [("color", "inherit")]),
    ("h3 code", "", [("color", "inherit")]),
    ("h4 code", "", [("color", "inherit")]),
    ("blockquote code", "", [("color", "inherit")]),
    ("thead th code", "", [("color", "inherit")]),
    ("pre", "", [("color", V("pre-code")), ("background-color", V("pre-bg")), ("overflow-x", "auto"),
                 ("font-weight", "400")]),
    ("pre code", "", [("background-color", "transparent"), ("border-width", "0"), ("border-radius", "0"),
                      ("padding", "0"), ("font-weight", "inherit"), ("color", "inherit"), ("font-size", "inherit"),
                      ("font-family", "inherit"), ("line-height", "inherit")]),
    ("pre code", "::before", [("content", "none")]),
    ("pre code", "::after", [("content", "none")]),
    ("table", "", [("width", "100%"), ("table-layout", "auto"), ("margin-top", "2em"), ("margin-bottom", "2em")]),
    ("thead", "", [("border-bottom-width", "1px"), ("border-bottom-color", V("th-borders"))]),
    ("thead th", "", [("color", V("headings")), ("font-weight", "600"), ("vertical-align", "bottom")]),
    ("tbody tr", "", [("border-bottom-width", "1px"), ("border-bottom-color", V("td-borders"))]),
    ("tbody tr:last-child", "", [("border-bottom-width", "0")]),
    ("tbody td", "", [("vertical-align", "baseline")]),
    ("tfoot", "", [("border-top-width", "1px"), ("border-top-color", V("th-borders"))]),
    ("tfoot td", "", [("vertical-align", "top")]),
    ("th, td", "", [("text-align", "start")]),
    ("figure > *", "", [("margin-top", "0"), ("margin-bottom", "0")]),
    ("figcaption", "", [("color", V("captions"))]),
    ("picture > img", "", [("margin-top", "0"), ("margin-bottom", "0")]),
    ("li", "", [("margin-top", "0.5em"), ("margin-bottom", "0.5em")]),
    ("ol > li", "", [("padding-inline-start", "0.375em")]),
    ("ul > li", "", [("padding-inline-start", "0.375em")]),
    ("> ul > li p", "", [("margin-top", "0.75em"), ("margin-bottom", "0.75em")]),
    ("> ul > li > p:first-child", "", [("margin-top", "1.25em")]),
    ("> ul > li > p:last-child", "", [("margin-bottom", "1.25em")]),
    ("> ol > li > p:first-child", "", [("margin-top", "1.25em")]),
    ("> ol > li > p:last-child", "", [("margin-bottom", "1.25em")]),
    ("ul ul, ul ol, ol ul, ol ol", "", [("margin-top", "0.75em"), ("margin-bottom", "0.75em")]),
    ("dl", "", [("margin-top", "1.25em"), ("margin-bottom", "1.25em")]),
    ("dd", "", [("margin-top", "0.5em"), ("padding-inline-start", "1.625em")]),
    ("hr + *", "", [("margin-top", "0")]),
    ("h2 + *", "", [("margin-top", "0")]),
    ("h3 + *", "", [("margin-top", "0")]),
    ("h4 + *", "", [("margin-top", "0")]),
    ("thead th:first-child", "", [("padding-inline-start", "0")]),
    ("thead th:last-child", "", [("padding-inline-end", "0")]),
    ("tbody td, tfoot td", "", [("padding-top", "0.5714286em"), ("padding-inline-end", "0.5714286em"),
                               ("padding-bottom", "0.5714286em"), ("padding-inline-start", "0.5714286em")]),
    ("tbody td:first-child, tfoot td:first-child", "", [("padding-inline-start", "0")]),
    ("tbody td:last-child, tfoot td:last-child", "", [("padding-inline-end", "0")]),
    ("figure", "", [("margin-top", "2em"), ("margin-bottom", "2em")]),
    ("> :first-child", "", [("margin-top", "0")]),
    ("> :last-child", "", [("margin-bottom", "0")]),
]


def em(x):
    return trim(x, 7) + "em" if x else "0"


def size_rules(font_rem, line, k):
    """Element rules of one size; k scales the vertical rhythm."""
    m = lambda a, b=None: [("margin-top", em(a * k)), ("margin-bottom", em((a if b is None else b) * k))]
    return [
        ("p", m(1.25)),
        ('[class~="lead"]', [("font-size", em(1.25)), ("line-height", trim(1.6, 7))] + m(1.2)),
        ("blockquote", m(1.6) + [("padding-inline-start", em(1))]),
        ("h1", [("font-size", em(2.25 * (k ** 0.5))), ("margin-top", "0"), ("margin-bottom", em(0.8888889 * k)),
                ("line-height", trim(1.1111111, 7))]),
        ("h2", [("font-size", em(1.5 * (k ** 0.3))), ("margin-top", em(2 * k)), ("margin-bottom", em(1 * k)),
                ("line-height", trim(1.3333333, 7))]),
        ("h3", [("font-size", em(1.25)), ("margin-top", em(1.6 * k)), ("margin-bottom", em(0.6 * k)),
                ("line-height", "1.6")]),
        ("h4", m(1.5, 0.5) + [("line-height", "1.5")]),
        ("img", m(2)),
        ("picture", m(2)),
        ("picture > img", [("margin-top", "0"), ("margin-bottom", "0")]),
        ("video", m(2)),
        ("kbd", [("font-size", em(0.875)), ("border-radius", "0.3125rem"), ("padding-top", em(0.1875)),
                 ("padding-inline-end", em(0.375)), ("padding-bottom", em(0.1875)),
                 ("padding-inline-start", em(0.375))]),
        ("code", [("font-size", em(0.875))]),
        ("h2 code", [("font-size", em(0.875))]),
        ("h3 code", [("font-size", em(0.9))]),
        ("pre", [("font-size", em(0.875)), ("line-height", trim(1.7142857, 7)), ("margin-top", em(1.7142857 * k)),
                 ("margin-bottom", em(1.7142857 * k)), ("border-radius", "0.375rem"),
                 ("padding-top", em(0.8571429)), ("padding-inline-end", em(1.1428571)),
                 ("padding-bottom", em(0.8571429)), ("padding-inline-start", em(1.1428571))]),
        ("ol", m(1.25) + [("padding-inline-start", em(1.625))]),
        ("ul", m(1.25) + [("padding-inline-start", em(1.625))]),
        ("li", m(0.5)),
        ("ol > li", [("padding-inline-start", em(0.375))]),
        ("ul > li", [("padding-inline-start", em(0.375))]),
        ("> ul > li p", m(0.75)),
        ("> ul > li > p:first-child", [("margin-top", em(1.25 * k))]),
        ("> ul > li > p:last-child", [("margin-bottom", em(1.25 * k))]),
        ("> ol > li > p:first-child", [("margin-top", em(1.25 * k))]),
        ("> ol > li > p:last-child", [("margin-bottom", em(1.25 * k))]),
        ("ul ul, ul ol, ol ul, ol ol", m(0.75)),
        ("dl", m(1.25)),
        ("dt", [("margin-top", em(1.25 * k))]),
        ("dd", [("margin-top", em(0.5 * k)), ("padding-inline-start", em(1.625))]),
        ("hr", m(3)),
        ("hr + *", [("margin-top", "0")]),
        ("h2 + *", [("margin-top", "0")]),
        ("h3 + *", [("margin-top", "0")]),
        ("h4 + *", [("margin-top", "0")]),
        ("table", [("font-size", em(0.875)), ("line-height", trim(1.7142857, 7))]),
        ("thead th", [("padding-inline-end", em(0.5714286)), ("padding-bottom", em(0.5714286)),
                      ("padding-inline-start", em(0.5714286))]),
        ("thead th:first-child", [("padding-inline-start", "0")]),
        ("thead th:last-child", [("padding-inline-end", "0")]),
        ("tbody td, tfoot td", [("padding-top", em(0.5714286)), ("padding-inline-end", em(0.5714286)),
                               ("padding-bottom", em(0.5714286)), ("padding-inline-start", em(0.5714286))]),
        ("tbody td:first-child, tfoot td:first-child", [("padding-inline-start", "0")]),
        ("tbody td:last-child, tfoot td:last-child", [("padding-inline-end", "0")]),
        ("figure", m(2)),
        ("figure > *", [("margin-top", "0"), ("margin-bottom", "0")]),
        ("figcaption", [("font-size", em(0.875)), ("line-height", trim(1.4285714, 7)),
                        ("margin-top", em(0.8571429 * k))]),
        ("> :first-child", [("margin-top", "0")]),
        ("> :last-child", [("margin-bottom", "0")]),
    ]


SIZES = [("prose-base", "1rem", "1.75", 1.0), ("prose-sm", "0.875rem", "1.7142857", 0.92),
         ("prose-lg", "1.125rem", "1.7777778", 1.06), ("prose-xl", "1.25rem", "1.8", 1.1),
         ("prose-2xl", "1.5rem", "1.6666667", 1.14)]


def rule(selector, decls, indent="  "):
    inner = "\n".join(f"{indent}  {p}: {v};" for p, v in decls)
    return f"{indent}{selector} {{\n{inner}\n{indent}}}"


def prose(themes):
    assert len(PROSE_RULES) == 86, len(PROSE_RULES)
    parts = ["/* @when ^prose$ */"]
    for element, pseudo, decls in PROSE_RULES:
        parts.append(rule(sel("prose", element, pseudo), decls))
    gray = themes["gray"]
    root = [("color", V("body")), ("max-width", "65ch")]
    root += [(f"--os-prose-{k}", v) for k, v in gray.items()]
    root += [("font-size", "1rem"), ("line-height", "1.75")]
    parts.append(rule(".prose", root))
    for cls, font, line, k in SIZES:
        parts.append(f"\n  /* @when ^{cls}$ */")
        rules = size_rules(font, line, k)
        assert len(rules) == 47, len(rules)
        for element, decls in rules:
            parts.append(rule(sel(cls, element), decls))
        parts.append(rule(f".{cls}", [("font-size", font), ("line-height", line)]))
    body = "\n".join(p if p.startswith("  ") or p.startswith("\n") else "  " + p for p in parts)
    return f"""/*
 * Tipografía de Orvane (capa "components").
 * Cada sección empieza con un marcador @when y su patrón; el generador solo copia las
 * secciones cuyo patrón coincide con alguna clase usada (prose, prose-sm, prose-lg ...).
 * Los colores salen de las variables --os-prose-*; los temas prose-gray, prose-slate ...
 * las cambian desde la capa de utilidades.
 */
@layer components {{
{body}
}}
"""


def main():
    pal = palette()
    themes = prose_themes(pal)
    doc = json.dumps({"palette": pal, "proseThemes": themes}, indent=2, ensure_ascii=False) + "\n"
    write("palette.json", doc)
    write("tokens.css", tokens())
    write("prose.css", prose(themes))


if __name__ == "__main__":
    main()
