#pragma once
// A scratch folder with a store holding one site and one survey in it, made anew per test.

#include <gas_core/store/store.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

class SurveyStoreTest : public ::testing::Test {
protected:
    // `prefix` names the scratch folder, so a test left behind says whose it was.
    explicit SurveyStoreTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / (prefix_ + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        auto opened = gas_core::store::Store::open(dir_ / "store");
        ASSERT_TRUE(opened);
        store_.emplace(std::move(*opened));
        auto site = store_->create_object("Газопровод");
        ASSERT_TRUE(site);
        auto survey = store_->create_survey(site->id, gas_core::Date{2026, 6, 25}, "Облёт", {});
        ASSERT_TRUE(survey);
        survey_ = std::move(*survey);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Writes `text` to `path`, making its folders.
    static void put(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string prefix_;
    std::filesystem::path dir_;
    std::optional<gas_core::store::Store> store_;
    gas_core::store::Survey survey_;
};
