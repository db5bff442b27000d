#pragma once

#include <QString>
#include <QVariant>

#include <map>

// The container's store of a component's persisted properties: named values read with a
// default and written with a default, a value equal to its default not being stored.
class PropertyBag {
public:
    virtual ~PropertyBag() = default;
    /// The stored value of `name`, or `defaultValue` when nothing is stored.
    virtual QVariant ReadProperty(const QString& name, const QVariant& defaultValue) const = 0;
    /// Stores `value` under `name`; a value equal to `defaultValue` removes the entry instead.
    virtual void WriteProperty(const QString& name, const QVariant& value,
                               const QVariant& defaultValue) = 0;
};

/// A property bag held in memory, for containers that persist it in their own format.
class MemoryPropertyBag : public PropertyBag {
public:
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue) const override {
        auto it = m_values.find(name);
        return it == m_values.end() ? defaultValue : it->second;
    }
    void WriteProperty(const QString& name, const QVariant& value,
                       const QVariant& defaultValue) override {
        if (value == defaultValue)
            m_values.erase(name);
        else
            m_values[name] = value;
    }
    /// The stored entries, by name.
    const std::map<QString, QVariant>& values() const { return m_values; }

private:
    std::map<QString, QVariant> m_values;
};
