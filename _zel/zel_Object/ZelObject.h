#pragma once

#include <string>

#include "_zel/zel_Object/ZelObjectType.h"

class ZelStream;

// Base of the framework classes with a two-step lifetime: constructed empty, usable after
// Create, out of use after Destroy (which keeps the name), and created again if wanted.
// No lock of its own: shared subclasses lock as they state.
class ZelObject {
public:
    ZelObject() = default;
    ZelObject(const ZelObject&) = delete;
    ZelObject& operator=(const ZelObject&) = delete;

    virtual ZelObjectType GetType() const;
    virtual bool IsCreated() const;
    virtual ~ZelObject() = default;
    // ZelResult::kWrongState (without a trace) while created; otherwise keeps a copy of the name.
    virtual int Create(const char* name);
    virtual void Destroy();
    virtual const char* GetName() const;
    // Stream form: a text block with the type name, then one with the object name.
    virtual int WriteToStream(ZelStream& stream);
    // Checks the type name (ZelResult::kStreamMismatch and nothing changed when it differs),
    // then reads the name.
    virtual int ReadFromStream(ZelStream& stream);

protected:
    void SetName(const char* name) { name_ = name; }
    void SetCreated(bool created) { created_ = created; }

private:
    std::string name_;
    bool created_ = false;
};
