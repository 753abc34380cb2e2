import CPbq
import Foundation

/// The light read of the state document (`PlayQueue.view()`): every member but "queue", decoded
/// at once, and the queue's entries decoded only when asked for, by index or by range. A host
/// that draws the current track and a window of the queue decodes a few tracks instead of all.
/// The text is read by the hosts' C reader of the state document (`state_reader.h`, in CPbq),
/// which checks each entry it gives: a document that does not read as the library writes it
/// throws `PbqError`, never gives a wrong entry.
///
/// A view owns the library's text of the moment it was taken; later calls on the queue do not
/// change it. The queue's next `view()` retires it, as in every binding: its members stay, its
/// `entry(at:)` and `entries(in:)` throw, and the text is freed then (else when its last copy
/// goes). It is `Sendable`: reads and the retirement take the document's lock.
public struct QueueView: Sendable {
  public let currentIndex: Int
  public let queueCount: Int
  public let upNextCount: Int
  public let repeatMode: RepeatMode
  public let isShuffled: Bool
  public let playbackRate: Double
  public let sleepMode: SleepMode
  public let hasNext: Bool
  public let hasPrevious: Bool
  public let currentTrack: Track?

  let document: Document

  /// The queue's entry `index`, as `state().queue[index]`; nil when there is no such entry.
  public func entry(at index: Int) throws -> Track? {
    guard index >= 0 && index < queueCount else {
      try document.checkLive()
      return nil
    }
    return try entries(in: index..<index + 1).first
  }

  /// The entries of `range` that exist, as `state().queue[range]` clamped to the queue.
  public func entries(in range: Range<Int>) throws -> [Track] {
    let lower = max(range.lowerBound, 0), upper = min(range.upperBound, queueCount)
    guard lower < upper else {
      try document.checkLive()
      return []
    }
    return try JSONDecoder().decode([Track].self, from: document.entries(lower, upper - lower))
  }

  /// The members before "queue", as the document holds them.
  private struct Members: Decodable {
    let currentIndex: Int, queueCount: Int, upNextCount: Int
    let repeatMode: RepeatMode, isShuffled: Bool, playbackRate: Double, sleepMode: SleepMode
    let hasNext: Bool, hasPrevious: Bool, currentTrack: Track?
  }

  static let malformed = PbqError("malformed state document")

  /// The library's text and its reader, freed with pbq_free at retirement or when the last
  /// view that holds it goes, whichever comes first.
  final class Document: @unchecked Sendable {
    private let lock = NSLock()
    private var text: UnsafeMutablePointer<CChar>?
    private var reader = state_reader()

    /// Takes ownership of a state document from pbq_state_json, freeing it when it does not read.
    init(taking text: UnsafeMutablePointer<CChar>) throws {
      guard Int(state_reader_open(&reader, text, strlen(text))) == Int(STATE_READ_OK) else {
        pbq_free(text)
        throw QueueView.malformed
      }
      self.text = text
    }

    deinit {
      if let text { pbq_free(text) }
    }

    /// Frees the text now: the view is stale from then on.
    func retire() {
      lock.lock()
      defer { lock.unlock() }
      if let text { pbq_free(text) }
      text = nil
    }

    func checkLive() throws {
      lock.lock()
      defer { lock.unlock() }
      if text == nil { throw QueueView.stale }
    }

    /// The members before "queue", as a JSON object.
    func prefix() -> Data {
      var json = Data(UnsafeRawBufferPointer(start: reader.text, count: reader.prefix_end))
      json.append(UInt8(ascii: "}"))
      return json
    }

    /// Entries [first, first + count) (within the count), as a JSON array.
    func entries(_ first: Int, _ count: Int) throws -> Data {
      lock.lock()
      defer { lock.unlock() }
      guard let text else { throw QueueView.stale }
      var span = state_span()
      guard Int(state_reader_entries(&reader, UInt64(first), UInt64(count), &span, nil)) == Int(STATE_READ_OK) else {
        throw QueueView.malformed
      }
      var json = Data(capacity: span.end - span.start + 2)
      json.append(UInt8(ascii: "["))
      json.append(contentsOf: UnsafeRawBufferPointer(start: text + span.start, count: span.end - span.start))
      json.append(UInt8(ascii: "]"))
      return json
    }
  }

  static let stale = PbqError("this view is stale: the queue has given a newer one")

  /// Takes ownership of a state document from pbq_state_json.
  init(taking text: UnsafeMutablePointer<CChar>) throws {
    let document = try Document(taking: text)
    let members = try JSONDecoder().decode(Members.self, from: document.prefix())
    self.document = document
    currentIndex = members.currentIndex
    queueCount = members.queueCount
    upNextCount = members.upNextCount
    repeatMode = members.repeatMode
    isShuffled = members.isShuffled
    playbackRate = members.playbackRate
    sleepMode = members.sleepMode
    hasNext = members.hasNext
    hasPrevious = members.hasPrevious
    currentTrack = members.currentTrack
  }
}
