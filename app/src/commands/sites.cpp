#include "common.hpp"

#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/sites.hpp>

#include <gas_core/store/prefs.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/base/text.hpp>

#include <mutex>

namespace gas_app::commands::sites {

// Lays the four editable fields over the stored survey and keeps the rest, its id included. The
// title is trimmed, so "  North " becomes "North"; one made of spaces alone becomes empty and is
// not refused here. Nothing is saved at this point.
gas_core::Survey apply_edit(gas_core::Survey survey, SurveyEdit edit) {
    survey.title = std::string(gas_core::text::trim(edit.title));
    survey.date = edit.date;
    survey.details = std::move(edit.details);
    survey.settings = std::move(edit.settings);
    return survey;
}

using gas_core::Date;
using gas_core::Preferences;
using gas_core::SiteObject;
using gas_core::json::to_json;
using gas_core::store::StoreError;

namespace {

// The const does not mean read-only: creating, saving and deleting are called through this
// reference as well. What orders the writers is write_lock, which each changing handler must take
// itself.
const gas_core::Store& store(Context& c) { return c.state->store; }

}  // namespace

void add_commands(CommandTable& table) {
    table.add("store_location", Runs::ui_thread,
              [](Context& c, const Args&) { return reply(gas_core::json::Json(path_utf8(store(c).root()))); });
    table.add("objects_list", Runs::ui_thread, [](Context& c, const Args&) { return answer(store(c).list()); });
    table.add("object_create", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto name, args.required<std::string>("name"));
        GAS_TRY_ASSIGN(auto lock, c.state->lock_writes());
        return answer(store(c).create_object(name));
    });
    table.add("object_save", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object, args.required<SiteObject>("object"));
        GAS_TRY_ASSIGN(auto lock, c.state->lock_writes());
        return answer(store(c).save_object(object));
    });
    table.add("object_delete", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto id, args.required<std::string>("id"));
        GAS_TRY_ASSIGN(auto lock, c.state->lock_writes());
        return answer(store(c).delete_object(id));
    });
    table.add("survey_create", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto date, args.required<Date>("date"));
        GAS_TRY_ASSIGN(auto title, args.required<std::string>("title"));
        GAS_TRY_ASSIGN(auto lock, c.state->lock_writes());
        auto prefs = Preferences::load(c.state->prefs_path);
        return answer(store(c).create_survey(object_id, date, title, prefs.default_settings));
    });
    table.add("survey_get", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto survey_id, args.required<std::string>("surveyId"));
        return answer(store(c).survey(object_id, survey_id));
    });
    table.add("survey_update", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto survey_id, args.required<std::string>("surveyId"));
        GAS_TRY_ASSIGN(auto edit, args.required<SurveyEdit>("edit"));
        GAS_TRY_ASSIGN(auto lock, c.state->lock_writes());
        GAS_TRY_ASSIGN(auto stored, store(c).survey(object_id, survey_id));
        auto updated = apply_edit(std::move(stored), std::move(edit));
        GAS_TRY(store(c).save_survey(updated));
        return reply(to_json(updated));
    });
    table.add("survey_delete", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto survey_id, args.required<std::string>("surveyId"));
        GAS_TRY_ASSIGN(auto lock, c.state->lock_writes());
        return answer(store(c).delete_survey(object_id, survey_id));
    });
    table.add("survey_remove_flight", Runs::ui_thread, [](Context& c, const Args& args) -> Answer {
        GAS_TRY_ASSIGN(auto object_id, args.required<std::string>("objectId"));
        GAS_TRY_ASSIGN(auto survey_id, args.required<std::string>("surveyId"));
        GAS_TRY_ASSIGN(auto stored_name, args.required<std::string>("stored"));
        GAS_TRY_ASSIGN(auto lock, c.state->lock_writes());
        GAS_TRY_ASSIGN(auto s, store(c).survey(object_id, survey_id));
        GAS_TRY(store(c).remove_flight(s, stored_name));
        return reply(to_json(s));
    });
}

}  // namespace gas_app::commands::sites
