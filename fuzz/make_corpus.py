#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into fuzz/corpus/<target>/, one small file per shape.

Run it again after changing a shape; the files it writes are kept in the repository.
"""
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, name, data):
    directory = ROOT / target
    directory.mkdir(parents=True, exist_ok=True)
    (directory / name).write_bytes(data)


# ---- name normalisation: a byte choosing the working directory, then the name ----------------

NAMES = {
    "absolute": (1, b"C:\\HOME\\ANN\\PAF\\NOTES2.DAT"),
    "unix_slashes": (2, b"/home/ann/paf/\\NOTES2.DAT"),
    "relative": (2, b"paf\\notes2.dat"),
    "relative_without_directory": (0, b"paf\\NOTES2.DAT"),
    "drive_relative": (2, b"c:paf\\NOTES2.DAT"),
    "other_drive": (1, b"d:\\x"),
    "dots": (2, b"c:/a/./b/../c/NOTES2.DAT"),
    "dots_past_root": (1, b"\\..\\..\\NOTES2.DAT"),
    "dots_into_host_directory": (3, b"..\\..\\x\\NOTES2.DAT"),
    "wildcards": (1, b"\\a*b\\?\\NOTES2.DAT"),
    "bad_characters": (1, b'\\a"b+c,d;e<f=g>h[i]j|k'),
    "second_point": (1, b"\\a.b.c"),
    "leading_point": (1, b"\\.hidden\\x"),
    "control_bytes_in_name": (1, b"\\a\x01b\x1f\\x"),
    "non_utf8": (1, b"\\\xff\xfe\xc3\x28\\NOTES2.DAT"),
    "empty": (2, b""),
    "drive_alone": (2, b"C:"),
    "length_128": (1, b"\\" + b"A" * 124),
    "length_129": (1, b"\\" + b"A" * 125),
    "long_host_directory": (4, b"NOTES2.DAT"),
    "typed_255": (1, b"\\" + b"b" * 254),
}


def name_corpus():
    for name, (directory, text) in NAMES.items():
        write("file_name_fuzz", name, bytes([directory]) + text)


# ---- key decoder: reads, each a header (low 5 bits: length; high 3 bits: silence before it) --

def read(data, silence=0):
    assert len(data) < 32 and silence < 8
    return bytes([silence << 5 | len(data)]) + data


KEYS = {
    "xterm_cursor": read(b"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F"),
    "application_mode": read(b"\x1bOA\x1bOP\x1bOQ\x1bOR\x1bOS"),
    "vt220_function": read(b"\x1b[15~\x1b[17~\x1b[24~\x1b[2~\x1b[3~"),
    "modifiers": read(b"\x1b[1;5C\x1b[1;2P\x1b[3;3~\x1b[15;5~"),
    "linux_console": read(b"\x1b[[A\x1b[[E\x1b[1~\x1b[4~"),
    "rxvt": read(b"\x1b[2$\x1b[3^\x1b[5@\x1b[a\x1bOb"),
    "shift_tab": read(b"\x1b[Z"),
    "lone_escape": read(b"\x1b") + read(b"x", 4),
    "escape_twice": read(b"\x1b\x1b[A"),
    "alt_letters": read(b"\x1bx\x1b1\x1b\r\x1b\x7f"),
    "sequence_cut_by_wait": read(b"\x1b[1;") + read(b"5C", 4),
    "sequence_across_reads": read(b"\x1b[") + read(b"15~"),
    "utf8": read("é€Ü█".encode()),
    "utf8_across_reads": read(b"\xc3") + read(b"\xa9"),
    "utf8_cut_by_wait": read(b"\xe2\x82") + read(b"a", 4),
    "invalid_utf8": read(b"\xff\xfe\xc0\x80\xed\xa0\x80"),
    "control_byte_keys": read(bytes(range(0, 32))[:31]),
    "long_parameters": read(b"\x1b[" + b"4" * 20 + b"~"),
    "long_number": read(b"\x1b[444444444444~") + read(b"\x1b[1;444444444444C"),
    "intermediate_bytes": read(b"\x1b[1 q\x1b[!p"),
}


def key_corpus():
    for name, data in KEYS.items():
        write("key_decoder_fuzz", name, data)


# ---- readLine: a byte of modes (1: redirected input, 2: redirected output, 4: anywhere on
# the screen), then the keys -------------------------------------------------------------

def ext(code):
    return bytes([0, code])


HOME, LEFT, RIGHT, END, INSERT, DELETE = 71, 75, 77, 79, 82, 83
CTRL_LEFT, CTRL_RIGHT, CTRL_END, F1 = 115, 116, 117, 59

LINES = {
    "typed_and_enter": (0, b"/home/ann/paf\r"),
    "editing_keys": (0, b"abcdef" + ext(LEFT) * 3 + b"X" + ext(INSERT) + b"YZ" + ext(HOME)
                     + ext(DELETE) + ext(END) + b"\x08\r"),
    "word_moves": (0, b"one two three" + ext(CTRL_LEFT) + ext(CTRL_END) + ext(CTRL_LEFT)
                   + ext(CTRL_RIGHT) + b"\x02\x06\x05\r"),
    "control_keys": (0, b"a\tb\x0bc\x0ed\x12e\x1cf\x1dg\x15h\x1bi\x07\x0c\x1e\x1f\n\r"),
    "label_row": (0, b"x\x14y\x14\x14\r"),
    "function_keys": (0, b"a" + ext(F1) + ext(72) + ext(80) + b"b\r"),
    "full_line": (0, b"w" * 260 + b"\r"),
    "full_line_insert": (0, b"w" * 255 + ext(HOME) + ext(INSERT) + b"zz\r"),
    "break": (0, b"typed so far\x03"),
    "ctrl_break": (0, b"typed" + ext(0)),
    "two_lines": (0, b"first\rsecond\r"),
    "redirected_input": (1, b"/home/ann/paf\n\rnext\r"),
    "redirected_input_long": (1, b"v" * 300 + b"\r"),
    "redirected_input_cut": (1, b"no carriage return"),
    "output_redirected_while_editing": (2, b"abc" + ext(LEFT) + b"\t\x07\r"),
    "both_redirected": (3, b"abc\r"),
    # Mode 4: the line begins at the row and column of the next two bytes (from 0).
    "bottom_row_long": (4, bytes([24, 0]) + b"w" * 200 + b"\r"),
    "bottom_row_labels": (4, bytes([24, 70]) + b"\x14abc" + b"w" * 100 + b"\x14\r"),
    "middle_wrapping": (4, bytes([10, 60]) + b"x" * 250 + ext(HOME) + ext(DELETE) + b"\r" * 3),
}


def line_corpus():
    for name, (modes, keys) in LINES.items():
        write("read_line_fuzz", name, bytes([modes]) + keys)


# ---- the repair pass: flags, the length of INDIV2.DAT, its bytes, then NOTES2.DAT's ----------

def individuals(*pointers, partial=0):
    data = b"R" * 92
    for rin, pointer in enumerate(pointers, start=1):
        data += bytes([65 + rin % 26]) * 90 + struct.pack("<H", pointer)
    return data + b"p" * partial


def notes_record(link, text, padding=b"x"):
    text = text[:254]
    return struct.pack("<H", link) + text + padding * (254 - len(text))


def database(indiv, notes, flags=0):
    return bytes([flags]) + struct.pack("<H", len(indiv)) + indiv + notes


STRAY = b"Born 1802 in Penzance." + b"\0\0\0" + b"stray bytes left behind"
FILLER = notes_record(0, b"record one, never a chain's first")

REPAIRS = {
    "stray_after_terminator": database(individuals(1), FILLER + notes_record(0, STRAY)),
    "terminator_at_1": database(individuals(1), FILLER + notes_record(7, b"\0\0\0abc")),
    "terminator_at_252": database(individuals(1), FILLER + notes_record(0, b"t" * 251 + b"\0\0\0")),
    "already_clean": database(individuals(1), FILLER + notes_record(0, b"clean", b"\0")),
    "long_nul_run": database(individuals(1), FILLER + notes_record(0, b"ab\0\0\0\0\0\0cd")),
    "two_record_chain": database(individuals(1), FILLER + notes_record(2, b"n" * 254)
                                 + notes_record(0, b"end\0\0\0junk")),
    "loop": database(individuals(1), FILLER + notes_record(2, b"a" * 254) + notes_record(1, b"b" * 254)),
    "link_zero": database(individuals(1), FILLER + notes_record(0, b"c" * 254)),
    # Record 1 ends a note of its own: a walk that went on from a link of 0 would write it.
    "link_zero_before_terminated_record_one": database(
        individuals(1), notes_record(0, STRAY) + notes_record(0, b"c" * 254)),
    # The first walk ends past the end of the file just after a record ending in two NULs; the
    # second individual's note begins with two NULs but ends further on.
    "split_state_between_individuals": database(
        individuals(1, 2), FILLER + notes_record(9, b"a" * 252 + b"\0\0")
        + notes_record(0, b"\0\0abc\0\0\0junk")),
    "past_the_end": database(individuals(9), FILLER + notes_record(0, STRAY)),
    "partial_last_record": database(individuals(1), FILLER + notes_record(0, STRAY)[:200]),
    "split_one_two": database(individuals(1), FILLER + notes_record(2, b"a" * 253 + b"\0")
                              + notes_record(0, b"\0\0rest of the record")),
    "split_two_one": database(individuals(1), FILLER + notes_record(2, b"a" * 252 + b"\0\0")
                              + notes_record(0, b"\0rest of the record")),
    "split_not_completed": database(individuals(1), FILLER + notes_record(2, b"a" * 253 + b"\0")
                                    + notes_record(0, b"\0b\0\0\0tail")),
    "split_into_visited": database(individuals(1), FILLER + notes_record(1, b"\0" + b"a" * 251 + b"\0\0")),
    "shared_chain": database(individuals(1, 2, 1, 0, 2), FILLER + notes_record(2, b"m" * 254)
                             + notes_record(0, STRAY)),
    "negative_pointer": database(individuals(1, 0x8000, 1), FILLER + notes_record(0, STRAY)),
    "negative_link": database(individuals(1), FILLER + notes_record(0xFFFF, b"q" * 254)),
    "rins_9_and_10": database(individuals(*([1] * 10)), FILLER + notes_record(0, STRAY)),
    "individuals_partial": database(individuals(1, partial=50), FILLER + notes_record(0, STRAY)),
    "individuals_short": database(b"R" * 183, FILLER + notes_record(0, STRAY)),
    "notes_one_byte": database(individuals(1), b"x"),
    "notes_two_bytes": database(individuals(1), b"xy"),
    "no_individuals_file": database(b"", FILLER + notes_record(0, STRAY), flags=1),
    "no_notes_file": database(individuals(1), b"", flags=2),
    "output_redirected_during_repair": database(individuals(1), FILLER + notes_record(0, STRAY), flags=4),
}


def repair_corpus():
    for name, data in REPAIRS.items():
        write("repair_pass_fuzz", name, data)


if __name__ == "__main__":
    name_corpus()
    key_corpus()
    line_corpus()
    repair_corpus()
