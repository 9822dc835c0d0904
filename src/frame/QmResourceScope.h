#pragma once

// Makes the module's resource library the current resource handle for a scope (when it
// is loaded) and puts the previous handle back on every way out, unless that was null.
class QmResourceScope {
public:
    QmResourceScope();
    ~QmResourceScope();
    QmResourceScope(const QmResourceScope&) = delete;
    QmResourceScope& operator=(const QmResourceScope&) = delete;

private:
    void* saved_;
};
