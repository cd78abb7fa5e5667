#!/usr/bin/env python3
"""Writes the JSON Schemas (draft 2020-12) of a content root's files into docs/schema/: the catalog and each
record kind. An editor that knows JSON Schema (VS Code's "json.schemas" setting, README) completes the field
names and marks a misspelt or misplaced one as it is typed. One description here, the limits as the readers
hold them; the content tests check the schemas against the readers themselves.

  tools/make_schemas.py                  write docs/schema/*.schema.json
  tools/make_schemas.py --check [ROOT]   exit 1 when a written schema differs from what this script writes, or
                                         (with python3-jsonschema) when a schema is no valid draft 2020-12
                                         schema or a file of a content root ROOT does not conform to its own"""

import json
import pathlib
import sys

OUT = pathlib.Path(__file__).resolve().parent.parent / "docs" / "schema"
DRAFT = "https://json-schema.org/draft/2020-12/schema"

# The readers' limits (content/Readers.h, platform/core/Math.h).
MAX_TITLE, MAX_SUBTITLE, MAX_CARD_TEXT, MAX_PLAYER_NAME, MAX_PATH_TEXT = 120, 600, 1200, 80, 1024
MAX_PATH_POINTS, MAX_DISTANCE_LABELS = 5000, 1000
ROOM = 10000  # field units from the centre


def text(description, most=None, bytes_=False):
    t = {"type": "string", "description": description}
    if most is not None:
        t["maxLength"] = most
        if bytes_:
            t["description"] += (f" At most {most} bytes of UTF-8 (an editor counts characters; an accented"
                                 " letter takes two bytes).")
        else:
            t["description"] += f" At most {most} characters (code points: a letter with a combining mark is two)."
    return t


def number(description):
    return {"type": "number", "description": description}


def position(description):
    return {"type": "number", "minimum": -ROOM, "maximum": ROOM, "description": description}


def path(description):
    return text(description + " Relative to the content root, with forward slashes; a dependency of the asset.",
                MAX_PATH_TEXT, bytes_=True)


def record(title, description, properties, required, defs=None):
    schema = {
        "$schema": DRAFT,
        "title": title,
        "description": description,
        "type": "object",
        "properties": properties,
        "required": required,
        "additionalProperties": False,
    }
    if defs:
        schema["$defs"] = defs
    return schema


SPRITE = {
    "type": "object",
    "description": "A rectangle of a PNG picture.",
    "properties": {
        "texture": path("The PNG picture."),
        "textureRect": {
            "type": "array", "items": {"type": "number"}, "minItems": 4, "maxItems": 4,
            "description": "[x, y, w, h] in pixels, the origin at the picture's bottom-left corner; leave it out for "
                           "the whole picture. It lies inside the picture, with a positive width and height.",
        },
        "rect": {
            "type": "array", "items": {"type": "number"}, "minItems": 2, "maxItems": 2,
            "description": "[w, h]: the sprite's own size, positive; leave it out for the size of textureRect "
                           "(the validator wants the two the same).",
        },
    },
    "required": ["texture"],
    "additionalProperties": False,
}
SPRITE_REF = {"$ref": "#/$defs/sprite"}


def sprite(description):
    return dict(SPRITE_REF, description=description)


SCHEMAS = {
    "catalog": {
        "$schema": DRAFT,
        "title": "catalog.json",
        "description": "The catalog of a content root: its files with their sizes and SHA-256 digests, and its "
                       "assets (records). pitchwalk content catalog ROOT writes it from the files on disk.",
        "type": "object",
        "properties": {
            "format": {"const": "pitchwalk-catalog/1", "description": "Exactly \"pitchwalk-catalog/1\"."},
            "files": {
                "type": "array",
                "description": "Every file an asset uses, each listed once (the catalog itself is not).",
                "items": {
                    "type": "object",
                    "properties": {
                        "path": text("The file, relative to the root, with forward slashes."),
                        "size": {"type": "integer", "minimum": 0, "description": "Its size in bytes."},
                        "sha256": {"type": "string", "pattern": "^[0-9a-f]{64}$",
                                   "description": "Its SHA-256 digest: 64 lowercase hex digits."},
                    },
                    "required": ["path", "size", "sha256"],
                    "additionalProperties": False,
                },
            },
            "assets": {
                "type": "array",
                "description": "One entry per record; lists of records (hotspots, players) arrive in this order.",
                "items": {
                    "type": "object",
                    "properties": {
                        "key": text("The asset's own name, compared exactly (Marrow, Mdistance, Mfinalcard, field, "
                                    "or any unique name for a hotspot or a player)."),
                        "labels": {"type": "array", "items": {"type": "string"},
                                   "description": "Names the asset also answers to: the match id, and hotspot or "
                                                  "player for those kinds. May be left out."},
                        "type": {"enum": ["ArrowsData", "DistancesData", "FinalCardData", "HotspotData",
                                          "PlayerData", "Texture"],
                                 "description": "The record type."},
                        "file": text("The record's file (for a Texture, the PNG itself)."),
                        "dependencies": {"type": "array", "items": {"type": "string"},
                                         "description": "Every picture and clip the record names. May be left out."},
                    },
                    "required": ["key", "type", "file"],
                    "additionalProperties": False,
                },
            },
        },
        "required": ["format", "files", "assets"],
        "additionalProperties": False,
    },
    "arrows": record(
        "ArrowsData", "The arrow path of a match (the asset Marrow): its points in walking order.",
        {"arrowDatas": {
            "type": "array", "maxItems": MAX_PATH_POINTS,
            "description": "At least three points: the starting trigger stands on the third, the final mark on the "
                           "last.",
            "items": {
                "type": "object",
                "properties": {"x": position("Authored x, field units."),
                               "y": position("The arrow's height above the field."),
                               "z": position("Authored z, field units (field space has -z).")},
                "required": ["x", "y", "z"],
                "additionalProperties": False,
            },
        }},
        ["arrowDatas"]),
    "distances": record(
        "DistancesData", "The distance labels of a match (the asset Mdistance). An empty list is allowed.",
        {"distanceDatas": {
            "type": "array", "maxItems": MAX_DISTANCE_LABELS,
            "items": {
                "type": "object",
                "properties": {"distance": number("The distance the label states, in metres of the real pitch."),
                               "x": position("Authored x, field units."),
                               "y": number("Authored height; labels stand on the field whatever it holds."),
                               "z": position("Authored z, field units."),
                               "yRotation": number("The label's heading, degrees.")},
                "required": ["distance", "x", "y", "z", "yRotation"],
                "additionalProperties": False,
            },
        }},
        ["distanceDatas"]),
    "finalcard": record(
        "FinalCardData", "The card at the end of a match's path (the asset Mfinalcard).",
        {"finalCardSprite": sprite("The card's picture."),
         "title": text("The card's title.", MAX_TITLE),
         "content": text("The card's text.", MAX_CARD_TEXT)},
        ["finalCardSprite", "title", "content"], {"sprite": SPRITE}),
    "hotspot": record(
        "HotspotData", "One information point: a marker, and a trigger volume that opens its panel and plays its "
                       "narration.",
        {"hotspotSprite": sprite("The picture on the marker."),
         "title": text("The panel's title; each hotspot of a match has its own.", MAX_TITLE),
         "subtitle": text("The panel's text; spoken as the narration unless narration is given.", MAX_SUBTITLE),
         "narration": text("What content narrate speaks, when it should differ from the subtitle.", MAX_SUBTITLE),
         "lang": {"type": "string", "pattern": "^[A-Za-z0-9_-]{1,40}$",
                  "description": "The language content narrate speaks it in, as espeak-ng names it (en-gb, de, fr)."},
         "x": position("The marker's authored x."),
         "z": position("The marker's authored z."),
         "xTrigger": position("The trigger's authored x."),
         "zTrigger": position("The trigger's authored z."),
         "yRotation": number("The marker's heading, degrees."),
         "audioClip": path("The narration: an .ogg (or .wav, .flac) clip.")},
        ["hotspotSprite", "title", "subtitle", "x", "z", "xTrigger", "zTrigger", "yRotation", "audioClip"],
        {"sprite": SPRITE}),
    "player": record(
        "PlayerData", "One player portrait.",
        {"playerName": text("The name under the portrait.", MAX_PLAYER_NAME),
         "playerImage": sprite("The portrait."),
         "x": position("Authored x."),
         "z": position("Authored z.")},
        ["playerName", "playerImage", "x", "z"], {"sprite": SPRITE}),
}


def rendered(schema):
    return json.dumps(schema, indent=2, ensure_ascii=False) + "\n"


KINDS = {"ArrowsData": "arrows", "DistancesData": "distances", "FinalCardData": "finalcard",
         "HotspotData": "hotspot", "PlayerData": "player"}


def conform(roots):
    """The problems of the schemas themselves, and of each root's catalog and records against them."""
    import jsonschema  # Debian: python3-jsonschema (scripts/setup.sh)
    validators = {}
    problems = []
    for name, schema in SCHEMAS.items():
        try:
            jsonschema.Draft202012Validator.check_schema(schema)
        except jsonschema.exceptions.SchemaError as e:
            problems.append(f"{name}.schema.json: not a draft 2020-12 schema: {e.message}")
            continue
        validators[name] = jsonschema.Draft202012Validator(schema)
    for root in map(pathlib.Path, roots):
        catalog = json.loads((root / "catalog.json").read_text(encoding="utf-8"))
        files = [("catalog.json", "catalog", catalog)]
        for asset in catalog.get("assets", []):
            if asset.get("type") in KINDS:
                record = json.loads((root / asset["file"]).read_text(encoding="utf-8"))
                files.append((asset["file"], KINDS[asset["type"]], record))
        for path, kind, document in files:
            for e in validators[kind].iter_errors(document) if kind in validators else []:
                where = "/".join(str(p) for p in e.absolute_path)
                problems.append(f"{root / path}: /{where}: {e.message}")
    return problems


def main():
    check = "--check" in sys.argv[1:]
    roots = [a for a in sys.argv[1:] if not a.startswith("--")]
    stale = []
    for name, schema in SCHEMAS.items():
        target = OUT / f"{name}.schema.json"
        text_ = rendered(schema)
        if check:
            if not target.exists() or target.read_text(encoding="utf-8") != text_:
                stale.append(str(target))
        else:
            OUT.mkdir(parents=True, exist_ok=True)
            target.write_text(text_, encoding="utf-8")
    if stale:
        print("make_schemas: not what tools/make_schemas.py writes (run it): " + ", ".join(stale))
        return 1
    if check:
        problems = conform(roots)
        for p in problems:
            print("make_schemas: " + p)
        if problems:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
