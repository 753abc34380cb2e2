"""The pure-Python reader of the state document (View) against json.loads of the whole
document: queues of hostile tracks generated from fixed seeds, every member and entry
equal; then one byte of each document changed, and the reader must raise PbqError or
give each entry as it was."""
import json
import random
import re

import pytest

import pbq

# Texts made of the document's own syntax, or of what a reader taking shortcuts could
# mistake for it.
PIECES = ['{"', '"},{"', '],"', '"', "\\", '\\"', '"}', "]}", "}", "{", "[", "]", ",", ":",
          '"streamURL":"', ',"title":', '"queue":[', '"duration":1.0},{', "null", "1.0", "\n", "\t", "\x01",
          "\x1f", "\x7f", "\u2028", "\u2029", "\u00e9", "\U0001f3b5", "a", " ", "\\u0022", "\x00"]
DURATIONS = [0, 1.5, 100, 1e300, 5e-324, 123456789.125, 0.1, 1e21]


def hostile_text(rng):
    parts = []
    for _ in range(rng.randrange(8)):
        roll = rng.random()
        if roll < 0.85:
            parts.append(rng.choice(PIECES))
        elif roll < 0.97:
            parts.append(chr(rng.randrange(0x20, 0x7f)))
        else:
            parts.append(rng.choice('x"\\{') * rng.randrange(1, 3000))
    return "".join(parts)


def hostile_track(rng):
    track = {"streamURL": hostile_text(rng) + "u"}
    for key in ("title", "artist", "artworkURL"):
        if rng.random() < 0.7:
            track[key] = hostile_text(rng)
    if rng.random() < 0.7:
        track["duration"] = rng.choice(DURATIONS)
    return track


def hostile_queue(seed):
    rng = random.Random(seed)
    q = pbq.Queue()
    tracks = [hostile_track(rng) for _ in range(rng.randrange(30))]
    q.set_tracks(tracks, rng.randrange(len(tracks)) if tracks else 0)
    steps = [lambda: q.set_shuffle(rng.random() < 0.7, rng.randrange(2 ** 32)),
             lambda: q.play_next(hostile_track(rng)),
             lambda: q.add_to_queue(hostile_track(rng)),
             lambda: q.move_up_next(rng.randrange(-1, 5), rng.randrange(-1, 5)),
             lambda: q.jump(rng.randrange(-1, 30)),
             lambda: q.set_rate(rng.choice([0.5, 0.75, 1.1, 1.3, 2.0]))]
    for _ in range(rng.randrange(5)):
        try:
            rng.choice(steps)()
        except pbq.PbqError:
            pass  # a refused edit (an index out of range) leaves the queue as it was
    return q


SEEDS = range(300)


@pytest.mark.parametrize("seed", SEEDS)
def test_every_member_and_entry_equals_the_full_parse(seed):
    with hostile_queue(seed) as q:
        text = q.state_json()
        state = json.loads(text)
        queue = state.pop("queue")
        view = q.view()
        assert view.members() == state
        assert list(view.members()) == list(state)
        n = len(queue)
        for i in range(n):
            assert view.entry(i) == queue[i], i
        for i in reversed(range(n)):
            assert view.entry(i) == queue[i], i
        for start, count in ((0, n), (max(0, n - 20), 20), (n // 2, 3), (n, 1)):
            assert view.entries(start, count) == queue[start:start + count], (start, count)
        assert view.entry(n) is None


@pytest.mark.parametrize("seed", range(0, 300, 10))
def test_a_changed_byte_is_refused_or_every_entry_read_is_as_it_was(seed):
    with hostile_queue(seed) as q:
        doc = q.state_json().encode("utf-8")
    queue = json.loads(doc)["queue"]
    assert pbq.View(doc).entries(0, len(queue)) == queue
    # Where each entry after the first starts: its "{" after the "}," closing the one before.
    openings = {m.start() + 2 for m in re.finditer(rb'\},\{"streamURL":"', doc)}
    assert len(openings) == max(0, len(queue) - 1)
    rng = random.Random(seed)
    for _ in range(60):
        at = rng.randrange(len(doc))
        byte = rng.choice(b'"\\,:{}[]09xe-. ')
        try:
            view = pbq.View(doc[:at] + bytes([byte]) + doc[at + 1:])
        except pbq.PbqError:
            continue
        for i in range(view.queue_count):
            try:
                entry = view.entry(i)
            except pbq.PbqError:
                continue
            assert i < len(queue), (at, byte, i)
            if entry == queue[i]:
                continue
            # A changed byte inside a value shows in that value alone. The changes let
            # through (see pbq's reader): an entry's opening "{", or the quote after
            # it, changed shifts the entries after it, each still whole, until the
            # count is met.
            one_value = list(entry) == list(queue[i]) and sum(
                a != b for a, b in zip(entry.values(), queue[i].values())) == 1
            opening = at in openings and byte != ord("{") or at - 1 in openings and byte != ord('"')
            shifted = opening and entry in queue[i + 1:]
            assert one_value or shifted, (at, byte, i)


@pytest.mark.parametrize("why, edit", [
    ("fewer entries than counted", lambda d: d.replace(b'"queueCount":3', b'"queueCount":4')),
    ("more entries than counted", lambda d: d.replace(b'"queueCount":3', b'"queueCount":2')),
    ("members before the queue out of order", lambda d: d.replace(b'"hasNext":true,"hasPrevious":true',
                                                                    b'"hasPrevious":true,"hasNext":true')),
    ("an entry's members out of order", lambda d: d.replace(b'"title":"b","artist":""', b'"artist":"","title":"b"')),
    ("a member added to an entry", lambda d: d.replace(b'"title":"b"', b'"title":"b","extra":1')),
    ("an entry's opening damaged", lambda d: d.replace(b'},{"streamURL":"b"', b'},{"streamURl":"b"')),
    ("an entry's closing damaged", lambda d: d.replace(b'},{"streamURL":"b"', b'x,{"streamURL":"b"')),
])
def test_documents_not_the_librarys_are_refused(why, edit):
    with pbq.Queue() as q:
        q.set_tracks([{"streamURL": u, "title": u} for u in "abc"], 1)
        doc = q.state_json().encode("utf-8")
    bad = edit(doc)
    assert bad != doc, why
    with pytest.raises(pbq.PbqError):
        view = pbq.View(bad)
        view.entries(0, view.queue_count + 1)


def uneven_tracks(rng, n):
    """Tracks of very different lengths (a few long ones among short), some with the
    queue's own syntax in their text, so that entries passed over are found by counting
    rather than by stepping, and the "{" count meets "{" inside strings."""
    tracks = []
    for i in range(n):
        roll = rng.random()
        title = (f"t{i}" if roll < 0.9 else
                 f'{{"{i}' + rng.choice(['{",', '{":', '{"}', '{"]', "{x", '\\"},{\\"streamURL\\":\\"']) if roll < 0.97
                 else "x" * rng.randrange(2000, 60000))
        tracks.append({"streamURL": f"{i}.m4a", "title": title, "duration": i})
    return tracks


@pytest.mark.parametrize("seed", range(4))
def test_windows_anywhere_in_a_long_uneven_queue_equal_the_full_parse(seed):
    rng = random.Random(seed)
    n = rng.choice([3000, 20000])
    with pbq.Queue() as q:
        q.set_tracks(uneven_tracks(rng, n), rng.randrange(n))
        doc = q.state_json().encode("utf-8")
    queue = json.loads(doc)["queue"]
    view = pbq.View(doc)
    reads = [(rng.randrange(n), rng.choice([1, 2, 9, 20, 500])) for _ in range(40)]
    reads += [(n - 20, 20), (0, 20), (n - 1, 1), (n // 2, 1)]
    for start, count in reads:
        assert view.entries(start, count) == queue[start:start + count], (start, count)
    for i in sorted(rng.sample(range(n), 50), reverse=True):
        assert pbq.View(doc).entry(i) == queue[i], i


@pytest.mark.parametrize("why, edit", [
    ("an opening's name", lambda d, at: d[:at + 3] + b"X" + d[at + 4:]),
    ("the closing before an opening", lambda d, at: d[:at - 2] + b"x" + d[at - 1:]),
    ("an opening's brace", lambda d, at: d[:at] + b"x" + d[at + 1:]),
])
def test_damage_deep_in_a_long_queue_is_refused_past_it(why, edit):
    n, damaged = 20000, 12345
    rng = random.Random(7)
    with pbq.Queue() as q:
        q.set_tracks(uneven_tracks(rng, n))
        doc = q.state_json().encode("utf-8")
    queue = json.loads(doc)["queue"]
    openings = [m.start() + 2 for m in re.finditer(rb'\},\{"streamURL":"', doc)]
    bad = edit(doc, openings[damaged - 1])
    assert len(bad) == len(doc) and bad != doc, why
    view = pbq.View(bad)
    assert view.entries(damaged - 30, 20) == queue[damaged - 30:damaged - 10], why
    # A changed brace passes as text inside the entry before; the count check at the
    # end refuses then, the other damages where they are passed over.
    reads = [(n - 20, 20)] if why == "an opening's brace" else [(damaged + 5, 3), (n - 20, 20), (damaged, 1)]
    for start, count in reads:
        with pytest.raises(pbq.PbqError):
            pbq.View(bad).entries(start, count)
        with pytest.raises(pbq.PbqError):
            view.entries(start, count)
