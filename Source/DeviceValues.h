// What the unit reports about itself: per control its current value, range and
// changed flag, plus the meter index; and the needle smoothed from that meter.
// Written by the poll (any thread), read by the message thread: copies under a lock.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>

class DeviceValues
{
public:
    static constexpr int rows = 20;
    static constexpr int reportedRows = 14;
    enum Column
    {
        current = 0,
        maximum = 1,
        minimum = 2,
        spare = 3,
        changed = 4
    };
    using Table = std::array<std::array<float, 5>, rows>;

    DeviceValues();

    // Parses one value text (datagram or "/info" body) and returns the new needle value.
    // Never reads outside the text; a text off the layout reads its missing numbers as 0.
    float ParseDeviceValues(const std::string& text);

    // Forgets everything reported so far; the needle keeps its position.
    void Clear();

    Table snapshot() const;
    float value(int row, Column column) const;
    // 1 / (maximum - minimum), or 0 when the row has no usable range.
    float scale(int row) const;
    // The ranges count as known once row 0 reports a positive, finite maximum.
    bool rangesKnown() const;
    // Changes with every parse and clear: a reader that saw this number has seen everything.
    unsigned Version() const { return version; }

    // The meter curve: index 0..255 to needle units.
    static float meterValue(int index);

private:
    mutable std::mutex mutex;
    Table table{};
    float needleMemory = 0.0f;
    std::atomic<bool> known{false};
    std::atomic<unsigned> version{0};
};
