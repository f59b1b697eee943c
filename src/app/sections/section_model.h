#pragma once

#include "app/sections/section_page_state.h"

#include <memory>

class SectionLogic;

// The section page's model: its state, and the logic that works on it. The
// logic is given the state alone, so that it does not depend on the model
// that owns it.
class SectionModel : public SectionPageState {
    Q_OBJECT
public:
    explicit SectionModel(std::shared_ptr<SectionHost> host, QObject *parent = nullptr);
    ~SectionModel() override;

    SectionLogic &logic() override { return *logic_; }

    void dispose();

private:
    std::unique_ptr<SectionLogic> logic_;
};
