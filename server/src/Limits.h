#pragma once

// What one client may cost the backend: buffered bytes, time, connections,
// realtime fan-out and sign-in attempts. The defaults suit an agent's office;
// tests shorten the durations so they need not wait for them.

#include <cstdint>

namespace sbserver {

struct ServerLimits
{
    // A request's head must arrive within this from its first byte, and its
    // body must keep arriving (no pause longer than this).
    int requestTimeoutMs = 30000;
    // A keep-alive connection with no request in progress is closed after this.
    int idleTimeoutMs = 60000;
    // A realtime socket that sends nothing (the official client beats every
    // 25 s) is closed after this.
    int realtimeIdleTimeoutMs = 90000;
    int maxConnections = 200;
    // Declared request bodies being received, over all connections.
    int64_t maxBufferedBodies = 256ll * 1024 * 1024;
    // A connection whose answers wait unread past this is not read from
    // until they drain.
    int64_t maxUnsentOutput = 4ll * 1024 * 1024;
    // A realtime client whose pushes wait unread past this is disconnected.
    int64_t maxRealtimeBacklog = 32ll * 1024 * 1024;
    int64_t maxWebSocketMessage = 1024 * 1024;
    int maxChannelsPerSocket = 100;
    int maxBindingsPerSocket = 200;

    // Sign-in: failures counted over a sliding window; past either count the
    // password grant answers 429 without checking the password.
    int signInWindowSeconds = 300;
    int signInFailuresPerEmail = 10;
    int signInFailuresPerAddress = 30;
    // Password hashes waiting for the hashing thread; beyond, 429.
    int maxQueuedPasswordChecks = 32;

    // Confirmation e-mails: one per address per interval; links expire.
    int confirmationIntervalSeconds = 60;
    int confirmationLifetimeSeconds = 24 * 3600;
    // The outbox file is cut to its newest lines past this size.
    int64_t maxOutboxBytes = 1024 * 1024;

    // One request's work: past this its statements are stopped and it is
    // refused (57014), so that one request never holds every other client
    // for long.
    int requestBudgetMs = 15000;
    // merge_delivered_items: rows and delivered keys one call may send. The
    // counter sends one row, a contractor's pass one row per family (a few
    // thousand, a few dozen materials each); the hosted function has the
    // same limits.
    int64_t maxMergeRows = 20000;
    int64_t maxMergeKeys = 200000;
    // A new ration's body, which carries a snapshot of every family of its
    // agent (about 400 bytes each, 40 MB at 100,000 families): room for
    // 100,000 families of 1.3 KB each. Only a signed-in agent's insert into
    // rations gets it; every other body stays within Engine::kMaxBody.
    int64_t maxRationBody = 128ll * 1024 * 1024;
};

} // namespace sbserver
