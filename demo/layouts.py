"""Table layouts of the demo data directory: for each table its DBF file
name (relative to the data directory), its CSV source (relative to
demo/tables) and its fields {name, type, width, decimals} in stored order."""


def C(name, width):
    return (name, "C", width, 0)


def N(name, width, dec=0):
    return (name, "N", width, dec)


def D(name):
    return (name, "D", 8, 0)


def M(name):
    return (name, "M", 10, 0)


FIND = [C("ART", 4), C("ARTCODE", 7), C("DATUM", 21), C("UHRZEIT", 9), C("SCHU_GEB", 10),
        C("ORTSNAME", 35), C("ORTLOKAL", 50), C("RL_KAT", 1), N("GK_R", 7), N("GK_H", 7),
        C("QUADR", 7), C("TOLERANZ", 1), N("ANZAHL", 6), N("MAENNL", 4), N("WEIBL", 4),
        N("ADULT", 4), N("IMMAT", 4), C("ANZSPEZ", 3), C("VERH", 3), C("BIOTOP", 8),
        M("KOMMENT"), C("BEOBACHT", 6), N("HOEHE", 4), C("NACHWEIS", 5), C("QUELLE", 2),
        C("MARKE", 1), C("KREIS", 3), C("LIT", 6), C("SPERR", 3), C("WEITERGABE", 1),
        C("SENS", 1), C("KONTROLLE", 1), C("IMPORT", 1), C("JAHRESBER", 1), N("REFNR", 7)]

SPECIES = [C("ART", 28), C("RL_KR", 1), C("ARTK_K", 4), C("VWH_NR", 4), C("VWH_LA", 6),
           C("GATTUNG", 14), C("SPECIES", 16), C("KZ", 1), C("SYS_CO", 4)]

NEST = ([N("REFNR", 7), C("HORSTNR", 5), C("STANDORT", 40), C("BAUMART", 15), N("BAUMHOEHE", 2),
         N("HORSTHOEHE", 2), D("DATUM1"), D("DATUM2"), D("DATUM3"), C("BEFUND1", 25),
         C("BEFUND2", 25), C("BEFUND3", 25), N("VOLLGELEGE", 2), N("GESCHLUEPF", 2),
         N("AUSGEFLOG", 2), D("EI"), C("NAHRUNG", 40), C("R_MAENL", 10), C("R_WEIBL", 10)]
        + [C(f"R_IMM{i}", 10) for i in range(1, 6)] + [N(f"ALTER_IMM{i}", 2) for i in range(1, 6)])

ADDRESS = [N("NR", 7), C("NAMECODE", 6), C("ANREDE", 10), C("NNAME", 40), C("VORNAME", 20),
           C("PLZ", 5), C("ORT", 30), C("STRASSE", 30), C("TEL", 20), C("FAX", 20), C("FIRMA", 60)]

LITERATURE = [C("LIT", 6), C("AUTOR", 65), C("JAHR", 10), C("TITEL", 200), C("ZEITSCHR", 60),
              C("NUMMER", 7), C("SEITEN", 9), C("AUFLAGE", 2), C("ERSCHORT", 25), C("VERLAG", 40)]

# map-sheet table: every field text, stored scrambled; see MANIFEST.md
KARTEN = [C(f"A{i}", 7) for i in range(1, 28)] + [C("A28", 40)]

LAYOUTS = {}


def add(key, dbf, fields, csv_name=None, part="", note=""):
    LAYOUTS[key] = {"dbf": dbf, "csv": csv_name or key + ".csv", "fields": fields,
                    "part": part, "note": note}


for g in "LFSV":
    add("ART_REF" + g, "ART_REF%s.DBF" % g, SPECIES, part="species list")
add("DB_VERH", "DB_VERH.DBF", [C("VERH_COD", 3), C("VERH_NAM", 60), C("VERH_AGRUP", 1), C("VERH_VERS", 2)],
    part="code table (Setup DBVERH)")
add("DB_ANZSP", "DB_ANZSP.DBF", [C("ANZS_COD", 3), C("ANZS_NAM", 25), C("ANZS_FILT", 2)],
    part="code table (Setup DBANZSPEZ)")
add("BIOTOPE", "BIOTOPE.DBF", [C("BIOCODE", 9), C("NAME", 130)], part="code table (Setup DBBIOTOP)")
add("DB_ORTRE", "DB_ORTRE.DBF", [C("ORT_NAME", 35), C("ORT_LOCAL", 50), C("ORT_QUADR", 7), N("ORT_GK_R", 7),
                                 N("ORT_GK_H", 7), C("ORT_SCHUG", 10), C("ORT_BIOTOP", 8), N("ORT_HOEHE", 4),
                                 C("ORT_TOL", 1), C("ORT_KREIS", 3)], part="place presets (Setup DBORTREF)")
add("DB_QUELL", "DB_QUELL.DBF", [C("QUEL_COD", 2), C("QUEL_NAM", 25), C("QUEL_FILT", 2)],
    part="code table (Setup DBQUELLE)")
add("DB_NACHW", "DB_NACHW.DBF", [C("NACH_COD", 5), C("NACH_NAM", 25), C("NACH_FILT", 2)],
    part="code table (Setup DBNACHWEIS)")
add("DB_SCHUG", "DB_SCHUG.DBF", [C("SCHU_COD", 10), C("SCHU_NAM", 25)], part="code table (Setup DBSCHUG)")
add("db_Sperr", "db_Sperr.dbf", [C("SPERR_COD", 3), C("SPERR_NAM", 50)],
    part="restriction notes (Setup DBSPERR)", note="the structure that creates it spells Sperr_COD, Sperr_NAM")
add("db_Kreis", "db_Kreis.dbf", [C("KREIS", 33), C("KZ", 3), N("FLAECHE", 6)], part="districts (fixed name)")
add("db_Gemei", "db_Gemei.dbf", [C("GEMNAME", 35), C("GEMNR", 8), C("KREISKZ", 3), C("RPKZ", 1),
                                 N("GK_R", 7), N("GK_H", 7)], part="municipalities (fixed name)")
add("db_Adres", "db_Adres.DBF", ADDRESS, part="master addresses")
add("db_liter", "db_liter.DBF", LITERATURE, part="master literature")
add("LEGENDE", "LEGENDE.DBF", [C("SYM", 1), N("ANZ_VON", 8), N("ANZ_BIS", 8), N("SYM_GROE", 4),
                               C("LEG_GRUP", 25), C("FONT", 35)], part="count legends")
add("LEGDATUM", "LEGDATUM.DBF", [D("DAT_VON"), D("DAT_BIS"), N("SYM_FARB", 3), C("LEG_GRUP", 25)],
    part="date legends")
for g in "LFSV":
    stem = g + "BASIS"
    add(stem + "AV", "DATEN/%sAV.DBF" % stem, FIND, part="find records KORVAN_KVL",
        note="KOMMENT is a memo: the build writes %sAV.FPT" % stem)
    add(stem + "AD", "DATEN/%sAD.DBF" % stem, ADDRESS, part="set addresses")
    add(stem + "LI", "DATEN/%sLI.DBF" % stem, LITERATURE, part="set literature")
add("VBASISNK", "DATEN/VBASISNK.DBF", NEST, part="nest cards")
add("BSKART01", "BSKART01.DBF", KARTEN, csv_name="../karten/BSKART01.csv", part="map-sheet table, map set 1",
    note="CSV holds plain values by accessor name; the generator scrambles them into A1..A28")
