#!/usr/bin/env python3
"""Writes the standard reports and the two record prints of this folder.

The .RP1 files are the committed, reviewed report definitions (UTF-8 JSON
of the program's own report format); this script keeps the 22 of them alike
(title, page header and footer, columns). After a change here run
`python3 reports/gen_reports.py` and commit the files it rewrites.

Aliases a report may use (bound by the report commands): VBASISAV,
VLEHRGAV, VBASISAD, VBASISLI, ART_REF, DB_ANZSP, DB_VERH, VBASISNK,
VLEHRGNK; the record prints only VBASISAV, ART_REF and (birds) VBASISNK.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "Arial"
PORTRAIT = 180.0   # content width in mm (A4, 15 mm margins)
LANDSCAPE = 267.0


def font(size=8.0, bold=False, italic=False):
    f = {"name": FONT, "size": size}
    if bold:
        f["bold"] = True
    if italic:
        f["italic"] = True
    return f


def text(x, y, w, t, size=8.0, bold=False, italic=False, align=None):
    o = {"type": "text", "text": t, "x": x, "y": y, "width": w, "font": font(size, bold, italic)}
    if align:
        o["align"] = align
    return o


def field(x, y, w, expr, size=8.0, bold=False, italic=False, align=None):
    o = {"type": "field", "expression": expr, "x": x, "y": y, "width": w, "font": font(size, bold, italic)}
    if align:
        o["align"] = align
    return o


def memo(x, y, w, expr, size=8.0, italic=False):
    return {"type": "memo", "expression": expr, "x": x, "y": y, "width": w, "height": 0,
            "wrap": True, "stretch": True, "font": font(size, False, italic)}


def line(x, y, w):
    return {"type": "line", "x": x, "y": y, "width": w, "height": 0}


def box(x, y, w, h):
    return {"type": "box", "x": x, "y": y, "width": w, "height": h}


def num(expr):
    """A count or number that prints blank when the field is blank (0)."""
    return "IIF(%s = 0, '', LTRIM(STR(%s)))" % (expr, expr)


# Expressions the reports share.
SPECIES = "ART_REF->ART"
SCIENTIFIC = "TRIM(ART_REF->GATTUNG) + ' ' + TRIM(ART_REF->SPECIES)"
SYSTEMATIC = "ART_REF->SYS_CO"
BY_DATE = "DATUMINDEX(DATUM)"
PLACE = "UMLAUT(ORTSNAME) + UMLAUT(ORTLOKAL)"
OBSERVER = "IIF(EMPTY(VBASISAD->NNAME), '', TRIM(VBASISAD->NNAME) + IIF(EMPTY(VBASISAD->VORNAME), '', ', ' + TRIM(VBASISAD->VORNAME)))"
BEHAVIOUR = "DB_VERH->VERH_NAM"
COUNT_SPEC = "DB_ANZSP->ANZS_NAM"

PAGE_TEXT = "'Seite ' + LTRIM(STR(PAGENO())) + ' von ' + LTRIM(STR(PAGECOUNT()))"
PRINT_DATE = "'Gedruckt am ' + DTOC(DATE())"

STANDARD_VARIABLES = [{"name": "Ueberschrift", "value": ""}, {"name": "Dateiname", "value": ""}]

# The find record's fields with their German labels (all 35, stored order).
FIND_FIELDS = [
    ("Art", "ART"), ("Artcode", "ARTCODE"), ("Datum", "DATUM"), ("Uhrzeit", "UHRZEIT"),
    ("Schutzgebiet", "SCHU_GEB"), ("Ortsname", "ORTSNAME"), ("Ortslokal", "ORTLOKAL"),
    ("RL-Kategorie", "RL_KAT"), ("GK Rechtswert", num("GK_R")), ("GK Hochwert", num("GK_H")),
    ("Quadrant", "QUADR"), ("Toleranz", "TOLERANZ"), ("Anzahl", num("ANZAHL")), ("Männchen", num("MAENNL")),
    ("Weibchen", num("WEIBL")), ("Adulte", num("ADULT")), ("Immature", num("IMMAT")),
    ("Anzahl-Spez.", "ANZSPEZ"), ("Verhalten", "VERH"), ("Biotop", "BIOTOP"), ("Beobachter", "BEOBACHT"),
    ("Höhe", num("HOEHE")), ("Nachweis", "NACHWEIS"), ("Quelle", "QUELLE"), ("Marke", "MARKE"),
    ("Kreis", "KREIS"), ("Literatur", "LTRIM(LIT)"), ("Sperrvermerk", "SPERR"), ("Weitergabe", "WEITERGABE"),
    ("Sensibel", "SENS"), ("Kontrolle", "KONTROLLE"), ("Import", "IMPORT"), ("Jahresbericht", "JAHRESBER"),
    ("Referenz-Nr.", num("REFNR")),
]

NEST_FIELDS = [
    ("Referenz-Nr.", num("VBASISNK->REFNR")), ("Horst-Nr.", "VBASISNK->HORSTNR"),
    ("Standort", "VBASISNK->STANDORT"), ("Baumart", "VBASISNK->BAUMART"),
    ("Baumhöhe", num("VBASISNK->BAUMHOEHE")), ("Horsthöhe", num("VBASISNK->HORSTHOEHE")),
    ("Datum 1", "VBASISNK->DATUM1"), ("Befund 1", "VBASISNK->BEFUND1"),
    ("Datum 2", "VBASISNK->DATUM2"), ("Befund 2", "VBASISNK->BEFUND2"),
    ("Datum 3", "VBASISNK->DATUM3"), ("Befund 3", "VBASISNK->BEFUND3"),
    ("Vollgelege", num("VBASISNK->VOLLGELEGE")), ("Geschlüpft", num("VBASISNK->GESCHLUEPF")),
    ("Ausgeflogen", num("VBASISNK->AUSGEFLOG")), ("Ei", "VBASISNK->EI"),
    ("Nahrung", "VBASISNK->NAHRUNG"), ("Ring Männchen", "VBASISNK->R_MAENL"),
    ("Ring Weibchen", "VBASISNK->R_WEIBL"),
] + [("Ring Junges %d" % i, "VBASISNK->R_IMM%d" % i) for i in range(1, 6)] + [
    ("Alter Junges %d" % i, num("VBASISNK->ALTER_IMM%d" % i)) for i in range(1, 6)]


def page_footer(width):
    return {"height": 6, "objects": [line(0, 0.5, width),
                                     field(0, 1.5, width / 2, PAGE_TEXT, 7),
                                     field(width / 2, 1.5, width / 2, PRINT_DATE, 7, align="right")]}


def heading(title, width, extra_height=0, extra=()):
    """Page 1: the heading, the report's title and the data file."""
    objects = [field(0, 0, width, "Ueberschrift", 14, bold=True),
               text(0, 7, width, title, 10),
               text(0, 12, 14, "Datei:", 8),
               field(14, 12, width - 14, "Dateiname", 8, bold=True)]
    objects += list(extra)
    return {"height": 17 + extra_height, "objects": objects}


def captions(columns, y, size):
    out, x = [], 0.0
    for cap, _expr, w, *align in columns:
        out.append(text(x, y, w - 1, cap, size, bold=True, align=align[0] if align else None))
        x += w
    return out


def cells(columns, y, size):
    out, x = [], 0.0
    for _cap, expr, w, *align in columns:
        out.append(field(x, y, w - 1, expr, size, align=align[0] if align else None))
        x += w
    return out


def width_of(columns):
    return sum(c[2] for c in columns)


def sources(*aliases, filter=None):
    out = []
    for a in aliases:
        s = {"alias": a}
        if filter and a == aliases[0]:
            s["filter"] = filter
        out.append(s)
    return out


def lookup(child, parent_key, child_key):
    return {"child": child, "parent_key": parent_key, "child_key": child_key}


FIND_LOOKUPS = [lookup("ART_REF", "ART", "ARTK_K"), lookup("VBASISAD", "BEOBACHT", "NAMECODE"),
                lookup("DB_VERH", "VERH", "VERH_COD"), lookup("DB_ANZSP", "ANZSPEZ", "ANZS_COD")]
FIND_ALIASES = ("VBASISAV", "ART_REF", "VBASISAD", "DB_VERH", "DB_ANZSP")


def report(page, sources_, relations, sort, groups, bands, variables=STANDARD_VARIABLES):
    r = {"format": "korvan-report", "version": 1, "page": page, "sources": sources_}
    if relations:
        r["relations"] = relations
    if sort:
        r["sort"] = [{"expression": e} for e in sort]
    if groups:
        r["groups"] = groups
    r["bands"] = bands
    if variables:
        r["variables"] = variables
    return r


def page(landscape=False):
    p = {"size": "A4", "margins": {"left": 15, "right": 15, "top": 12, "bottom": 12}}
    if landscape:
        p["orientation"] = "landscape"
    return p


def small_header(title, width):
    """Pages after the first: the title in small type above the page."""
    return [field(0, 0, width, "IIF(EMPTY(Ueberschrift), '', TRIM(Ueberschrift) + ' - ')", 7, italic=True),
            text(0, 0, width, title, 7, italic=True, align="right")]


# ---------------------------------------------------------------- 01 .. 06
def grouped_list(title, group, group_caption, sort, columns, filter=None):
    width = PORTRAIT
    objects = [field(0, 1, width, group_caption, 10, bold=True)]
    if group == PLACE:
        objects.append(field(0, 5.5, width, "ORTLOKAL", 8, italic=True))
    objects += captions(columns, 10, 8) + [line(0, 14.5, width)]
    header = {"height": 16, "repeat": True, "keep_together": True, "objects": objects}
    return report(page(), sources(*FIND_ALIASES, filter=filter), FIND_LOOKUPS, sort,
                  [{"expression": group, "header": header,
                    "footer": {"height": 6, "objects": [
                        {"type": "aggregate", "function": "count", "x": 0, "y": 0.5, "width": 60,
                         "font": font(7, italic=True)},
                        text(10, 0.5, 60, "Datensätze", 7, italic=True)]}}],
                  {"title": heading(title, width),
                   "page_header": {"height": 6, "print_when": "PAGENO() > 1", "objects": small_header(title, width)},
                   "detail": {"height": 4, "objects": cells(columns, 0, 8)},
                   "page_footer": page_footer(width)})


PLACE_COLUMNS = [("Art", SPECIES, 42), ("Datum", "DATUM", 22), ("Anzahl", num("ANZAHL"), 13, "right"),
                 ("RL", "RL_KAT", 8), ("Quadrant", "QUADR", 16), ("Beobachter", OBSERVER, 36),
                 ("Verhalten", BEHAVIOUR, 43)]
SQUARE_COLUMNS = [("Art", SPECIES, 42), ("Datum", "DATUM", 22), ("Anzahl", num("ANZAHL"), 13, "right"),
                  ("RL", "RL_KAT", 8), ("Ort", "ORTSNAME", 34), ("Beobachter", OBSERVER, 30),
                  ("Verhalten", BEHAVIOUR, 31)]
PLACE_CAPTION = "'Ort: ' + TRIM(ORTSNAME)"
SQUARE_CAPTION = "'Quadrant: ' + QUADR"
RED_LIST = "!EMPTY(RL_KAT)"

# ---------------------------------------------------------------- 07 .. 10
SPECIES_GROUP = SYSTEMATIC + " + ART"


def species_header(width, columns=None, size=8):
    objs = [field(0, 1, width * 0.5, SPECIES, 10, bold=True),
            field(width * 0.5, 1.3, width * 0.4, SCIENTIFIC, 9, italic=True),
            field(width * 0.9, 1.3, width * 0.1, "'Code ' + ART", 7, align="right")]
    height = 7
    if columns:
        objs += captions(columns, 6.5, size) + [line(0, 10.5, width)]
        height = 11.5
    else:
        objs += [line(0, 6, width)]
    return {"height": height, "repeat": True, "keep_together": True, "objects": objs}


SPECIES_COLUMNS = [("Datum", "DATUM", 22), ("Ort", "ORTSNAME", 38), ("Ortslokal", "ORTLOKAL", 52),
                   ("Quadrant", "QUADR", 16), ("Anzahl", num("ANZAHL"), 14, "right"), ("Beobachter", OBSERVER, 38)]


def species_list(title, with_memo):
    width = PORTRAIT
    detail = {"height": 4, "objects": cells(SPECIES_COLUMNS, 0, 8)}
    if with_memo:
        detail["objects"].append(memo(22, 4, width - 22, "KOMMENT", 8, italic=True))
        detail["height"] = 5.5
    return report(page(), sources(*FIND_ALIASES), FIND_LOOKUPS, [BY_DATE],
                  [{"expression": SPECIES_GROUP, "header": species_header(width, SPECIES_COLUMNS)}],
                  {"title": heading(title, width),
                   "page_header": {"height": 6, "print_when": "PAGENO() > 1", "objects": small_header(title, width)},
                   "detail": detail,
                   "page_footer": page_footer(width)})


def field_grid(fields, columns, width, y0, size, label_share, row_height):
    """Label and value pairs in columns, filled column by column."""
    per_column = -(-len(fields) // columns)
    col_width = width / columns
    label_w = col_width * label_share
    objs = []
    for i, (label, expr) in enumerate(fields):
        c, r = divmod(i, per_column)
        x, y = c * col_width, y0 + r * row_height
        objs.append(text(x, y, label_w - 1, label + ":", size, bold=True))
        objs.append(field(x + label_w, y, col_width - label_w - 1, expr, size))
    return objs, y0 + per_column * row_height


def all_fields(title, formatted):
    width = LANDSCAPE if formatted else PORTRAIT
    if formatted:
        fields = [(l, e) for l, e in FIND_FIELDS if e not in ("ART", "ANZSPEZ", "VERH", "BEOBACHT")]
        fields[0:0] = [("Art", "TRIM(ART) + ' ' + " + SPECIES)]
        fields += [("Anzahl-Spez.", "TRIM(ANZSPEZ) + ' ' + " + COUNT_SPEC),
                   ("Verhalten", "TRIM(VERH) + ' ' + " + BEHAVIOUR),
                   ("Beobachter", "TRIM(BEOBACHT) + ' ' + " + OBSERVER)]
        objs, bottom = field_grid(fields, 3, width, 1, 8, 0.3, 4)
    else:
        objs, bottom = field_grid(FIND_FIELDS, 3, width, 1, 7, 0.36, 3.4)
    size = 8 if formatted else 7
    objs.append(text(0, bottom + 0.5, 25, "Kommentar:", size, bold=True))
    objs.append(memo(25, bottom + 0.5, width - 25, "KOMMENT", size))
    objs.append(line(0, bottom + 5, width))
    detail = {"height": bottom + 6, "keep_together": True, "objects": objs}
    return report(page(formatted), sources(*FIND_ALIASES), FIND_LOOKUPS, [BY_DATE],
                  [{"expression": SPECIES_GROUP, "header": species_header(width)}],
                  {"title": heading(title, width),
                   "page_header": {"height": 6, "print_when": "PAGENO() > 1", "objects": small_header(title, width)},
                   "detail": detail,
                   "page_footer": page_footer(width)})


# ---------------------------------------------------------------- 12 .. 15
FORM_COLUMNS = [("Art", 52), ("Wissenschaftlicher Name", 50), ("RL", 8), ("Anzahl", 18), ("Datum", 20),
                ("Bemerkung", 32)]


def form_row(species, scientific, red_list):
    objs, x = [], 0.0
    exprs = [species, scientific, red_list]
    for i, (_cap, w) in enumerate(FORM_COLUMNS):
        if i < 3:
            objs.append(field(x, 1, w - 1, exprs[i], 8, italic=(i == 1)))
        else:
            objs.append(box(x, 0.3, w - 1.5, 4.4))
        x += w
    return {"height": 5, "objects": objs}


def recording_form(title, by_square, every_species):
    width = PORTRAIT
    group = "QUADR" if by_square else PLACE
    if by_square:
        head = [field(0, 1, width, "'MTB-Quadrant: ' + QUADR", 11, bold=True)]
    else:
        head = [field(0, 1, width * 0.7, "'Fundort: ' + TRIM(ORTSNAME)", 11, bold=True),
                field(width * 0.7, 1.5, width * 0.3, "'Quadrant: ' + QUADR", 9, align="right"),
                field(0, 6, width, "ORTLOKAL", 8, italic=True)]
    head += [text(0, 11, 60, "Beobachter: ______________________", 8),
             text(70, 11, 50, "Datum: ______________", 8),
             text(125, 11, 55, "Kartierer-Nr.: __________", 8)]
    x = 0.0
    for cap, w in FORM_COLUMNS:
        head.append(text(x, 17, w - 1, cap, 8, bold=True))
        x += w
    head.append(line(0, 21, width))
    header = {"height": 22, "repeat": True, "keep_together": True, "objects": head}
    groups = [{"expression": group, "new_page": True, "header": header}]
    if every_species:
        relations = [{"child": "ART_REF", "kind": "children", "group": 1, "parent_key": "1", "child_key": "1",
                      "band": form_row(SPECIES, SCIENTIFIC, "ART_REF->RL_KR")}]
        srcs = sources("VBASISAV", "ART_REF")
    else:
        relations = [lookup("ART_REF", "ART", "ARTK_K")]
        groups.append({"expression": SPECIES_GROUP, "header": form_row(SPECIES, SCIENTIFIC, "ART_REF->RL_KR")})
        srcs = sources("VBASISAV", "ART_REF")
    return report(page(), srcs, relations, [], groups,
                  {"title": heading(title, width),
                   "page_header": {"height": 6, "print_when": "PAGENO() > 1", "objects": small_header(title, width)},
                   "page_footer": page_footer(width)})


# ---------------------------------------------------------------- 16 .. 19, 21, 22
def plain_list(title, srcs, relations, sort, columns, size=7, row=3.3, detail=None):
    width = PORTRAIT
    caps = captions(columns, 0, size) + [line(0, row + 0.3, width)]
    return report(page(), srcs, relations, sort, [],
                  {"title": heading(title, width, row + 2, [dict(o, y=o["y"] + 18) for o in caps]),
                   "page_header": {"height": row + 2 + 6, "print_when": "PAGENO() > 1",
                                   "objects": small_header(title, width) + [dict(o, y=o["y"] + 6) for o in caps]},
                   "detail": detail or {"height": row, "objects": cells(columns, 0, size)},
                   "page_footer": page_footer(width)})


COMPACT = {
    16: [BY_DATE, SYSTEMATIC],
    17: ["QUADR", "UMLAUT(ORTSNAME)", "UMLAUT(ORTLOKAL)", SYSTEMATIC, BY_DATE],
    18: [SYSTEMATIC, "UMLAUT(ORTSNAME)", "UMLAUT(ORTLOKAL)", BY_DATE],
    19: [SYSTEMATIC, "QUADR", BY_DATE],
}
COMPACT_COLUMNS = {
    16: [("Datum", "DATUM", 22), ("Art", SPECIES, 40), ("Ort", "ORTSNAME", 38), ("Ortslokal", "ORTLOKAL", 52),
         ("Quadrant", "QUADR", 15), ("Anzahl", num("ANZAHL"), 13, "right")],
    17: [("Quadrant", "QUADR", 15), ("Ort", "ORTSNAME", 38), ("Ortslokal", "ORTLOKAL", 52), ("Art", SPECIES, 40),
         ("Datum", "DATUM", 22), ("Anzahl", num("ANZAHL"), 13, "right")],
    18: [("Art", SPECIES, 40), ("Ort", "ORTSNAME", 38), ("Ortslokal", "ORTLOKAL", 52), ("Quadrant", "QUADR", 15),
         ("Datum", "DATUM", 22), ("Anzahl", num("ANZAHL"), 13, "right")],
    19: [("Art", SPECIES, 40), ("Quadrant", "QUADR", 15), ("Ort", "ORTSNAME", 38), ("Datum", "DATUM", 22),
         ("Anzahl", num("ANZAHL"), 13, "right"), ("Beobachter", OBSERVER, 52)],
}

ADDRESS_COLUMNS = [("Code", "NAMECODE", 16), ("Name", "TRIM(NNAME) + IIF(EMPTY(VORNAME), '', ', ' + TRIM(VORNAME))", 44),
                   ("Anrede", "ANREDE", 16), ("Straße", "STRASSE", 36), ("PLZ Ort", "TRIM(PLZ) + ' ' + TRIM(ORT)", 36),
                   ("Telefon", "TEL", 32)]
LITERATURE_COLUMNS = [("Nr.", "LTRIM(LIT)", 10), ("Autor", "AUTOR", 48), ("Jahr", "JAHR", 14),
                      ("Titel und Quelle", "TITEL", 108)]
SOURCE_TEXT = ("TRIM(TITEL)"
               " + IIF(EMPTY(ZEITSCHR), '', '. ' + TRIM(ZEITSCHR) + IIF(EMPTY(NUMMER), '', ' ' + TRIM(NUMMER)))"
               " + IIF(EMPTY(SEITEN), '', ', S. ' + TRIM(SEITEN))"
               " + IIF(EMPTY(AUFLAGE), '', ', ' + TRIM(AUFLAGE) + '. Aufl.')"
               " + IIF(EMPTY(VERLAG), '', '. ' + IIF(EMPTY(ERSCHORT), '', TRIM(ERSCHORT) + ': ') + TRIM(VERLAG))")


def address_list(title):
    detail = {"height": 8, "objects": cells(ADDRESS_COLUMNS, 0, 8) + [
        field(16, 3.8, 100, "FIRMA", 7, italic=True),
        field(148, 3.8, 32, "IIF(EMPTY(FAX), '', 'Fax ' + TRIM(FAX))", 7)]}
    return plain_list(title, sources("VBASISAD"), [], ["UMLAUT(NNAME)", "UMLAUT(VORNAME)", "NAMECODE"],
                      ADDRESS_COLUMNS, 8, 4, detail)


def literature_list(title):
    detail = {"height": 5, "objects": [field(0, 0, 9, "LTRIM(LIT)", 8), memo(10, 0, 47, "AUTOR", 8),
                                       field(58, 0, 13, "JAHR", 8), memo(72, 0, 108, SOURCE_TEXT, 8)]}
    return plain_list(title, sources("VBASISLI"), [], ["VAL(LIT)", "UMLAUT(AUTOR)"], LITERATURE_COLUMNS, 8, 4,
                      detail)


# ---------------------------------------------------------------- 11, 20
def record_print(with_nest):
    width = PORTRAIT
    title = "Fundpunkt - Datensatz" + (" mit Nestkarte" if with_nest else "")
    objs, bottom = field_grid(FIND_FIELDS, 2, width, 0, 9, 0.3, 4.6)
    objs.append(text(0, bottom + 1, 27, "Kommentar:", 9, bold=True))
    objs.append(memo(27, bottom + 1, width - 27, "KOMMENT", 9))
    detail_bands = {"height": bottom + 6, "objects": objs}
    relations = [lookup("ART_REF", "ART", "ARTK_K")]
    srcs = ["VBASISAV", "ART_REF"]
    summary = None
    if with_nest:
        srcs.append("VBASISNK")
        relations.append(lookup("VBASISNK", "IIF(REFNR > 0, REFNR, -1)", "REFNR"))
        nest, nest_bottom = field_grid(NEST_FIELDS, 2, width, 8, 9, 0.3, 4.6)
        summary = {"height": nest_bottom + 2, "keep_together": True,
                   "objects": [text(0, 1, width, "Nestkarte", 11, bold=True), line(0, 6.5, width)] + nest}
    bands = {"title": {"height": 16, "objects": [
                 text(0, 0, width, title, 14, bold=True),
                 field(0, 7, width * 0.6, SPECIES, 11, bold=True),
                 field(width * 0.6, 7.3, width * 0.4, SCIENTIFIC, 10, italic=True, align="right"),
                 line(0, 13, width)]},
             "detail": detail_bands,
             "page_footer": page_footer(width)}
    if summary:
        bands["summary"] = summary
    return report(page(), sources(*srcs), relations, [], [], bands, variables=None)


TITLES = {
    1: "Ort - Beobachtungsort (Art nach Sytematik)",
    2: "Ort - Beobachtungsort (RL-Kat. Art alphabetisch)",
    3: "Ort - Beobachtungsort (gesamte Artenliste nach Datum)",
    4: "Quadrant ( Art nach Systematik)",
    5: "Quadrant (RL-Kat. Art alphabetisch)",
    6: "Quadrant (gesamte Artenliste nach Datum)",
    7: "Art (gesamte Artenliste nach Datum - Felderauswahl)",
    8: "Art (gesamte Artenliste nach Datum - Feldauswahl mit Memo-Feld)",
    9: "Art (gesamte Artenliste nach Datum - alle Felder)",
    10: "Art (gesamte Artenliste nach Datum - alle Felder - formatiert)",
    12: "TEB - Erfassungsbogen Fundort (Gesamtartenliste)",
    13: "TEB - Erfassungsbogen Fundort (vorkommende Arten)",
    14: "TEB - Erfassungsbogen MTB-Quadrant (Gesamtartenliste)",
    15: "TEB - Erfassungsbogen MTB-Quadrant (vorkommende Arten)",
    16: "Artenliste nach Datum geordnet (kleine Schrift)",
    17: "Artenliste nach Quadrant und Fundort geordnet (kleine Schrift)",
    18: "Fundortliste nach Arten geordnet (kleine Schrift)",
    19: "Quadrantenliste nach Arten geordnet (kleine Schrift)",
    21: "Adressreferenzliste",
    22: "Literaturreferenzliste",
}


def all_reports():
    by_place = [SYSTEMATIC, BY_DATE]
    by_name = ["UMLAUT(" + SPECIES + ")", BY_DATE]
    out = {}
    for n, group, caption, cols in ((1, PLACE, PLACE_CAPTION, PLACE_COLUMNS), (4, "QUADR", SQUARE_CAPTION, SQUARE_COLUMNS)):
        out[n] = grouped_list(TITLES[n], group, caption, by_place, cols)
        out[n + 1] = grouped_list(TITLES[n + 1], group, caption, by_name, cols, RED_LIST)
        out[n + 2] = grouped_list(TITLES[n + 2], group, caption, [BY_DATE], cols)
    out[7] = species_list(TITLES[7], False)
    out[8] = species_list(TITLES[8], True)
    out[9] = all_fields(TITLES[9], False)
    out[10] = all_fields(TITLES[10], True)
    out[12] = recording_form(TITLES[12], False, True)
    out[13] = recording_form(TITLES[13], False, False)
    out[14] = recording_form(TITLES[14], True, True)
    out[15] = recording_form(TITLES[15], True, False)
    for n in (16, 17, 18, 19):
        out[n] = plain_list(TITLES[n], sources(*FIND_ALIASES), FIND_LOOKUPS, COMPACT[n], COMPACT_COLUMNS[n])
    out[21] = address_list(TITLES[21])
    out[22] = literature_list(TITLES[22])
    files = {"STDREP%02d.RP1" % n: r for n, r in out.items()}
    files["stdrep11.rp1"] = record_print(False)
    files["stdrep20.rp1"] = record_print(True)
    return files


def dump(v, indent=0):
    """JSON with one line per report object: nested only where lists are."""
    flat = json.dumps(v, ensure_ascii=False)
    pad = " " * (indent + 1)
    if isinstance(v, dict) and any(isinstance(x, list) for x in v.values()):
        items = [pad + json.dumps(k) + ": " + dump(x, indent + 1) for k, x in v.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
    if isinstance(v, dict) and any(isinstance(x, dict) and len(json.dumps(x)) > 80 for x in v.values()):
        items = [pad + json.dumps(k) + ": " + dump(x, indent + 1) for k, x in v.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
    if isinstance(v, list) and len(flat) > 100:
        return "[\n" + ",\n".join(pad + dump(x, indent + 1) for x in v) + "\n" + " " * indent + "]"
    return flat


def main():
    for name, r in sorted(all_reports().items()):
        with open(os.path.join(HERE, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(dump(r) + "\n")


if __name__ == "__main__":
    main()
