// SPDX-License-Identifier: MIT
// How a design's time grows with the lines it has taken: seconds = c + a*n + b*n*n, fitted by
// least squares to points of one run. A list that lays out its rows again per line grows like
// that, and a linear one fits with b near zero.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

struct GrowthFit
{
    double c = 0.0;
    double a = 0.0;
    double b = 0.0;

    // points: (lines, seconds). Needs at least three distinct line counts.
    static GrowthFit of(const std::vector<std::pair<double, double>> &points)
    {
        // Lines scaled to at most one, so the normal equations stay well conditioned.
        double scale = 1.0;
        for (const auto &point : points)
            scale = std::max(scale, point.first);
        std::array<double, 5> powerSums{};  // sums of x^0 .. x^4
        std::array<double, 3> weighted{};   // sums of t * x^0 .. x^2
        for (const auto &[lines, seconds] : points) {
            const double x = lines / scale;
            double power = 1.0;
            for (std::size_t k = 0; k < powerSums.size(); ++k, power *= x) {
                powerSums[k] += power;
                if (k < weighted.size())
                    weighted[k] += seconds * power;
            }
        }
        const auto &s = powerSums;
        const auto &w = weighted;
        const auto det = [](double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                            double m21, double m22) {
            return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
        };
        const double d = det(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
        if (d == 0.0)
            return {};
        GrowthFit fit;
        fit.c = det(w[0], s[1], s[2], w[1], s[2], s[3], w[2], s[3], s[4]) / d;
        fit.a = det(s[0], w[0], s[2], s[1], w[1], s[3], s[2], w[2], s[4]) / d / scale;
        fit.b = det(s[0], s[1], w[0], s[1], s[2], w[1], s[2], s[3], w[2]) / d / (scale * scale);
        return fit;
    }

    // The lines taken within seconds by this growth; 0 when the fit says nothing.
    double linesWithin(double seconds) const
    {
        const double room = seconds - std::max(0.0, c);
        if (room <= 0.0)
            return 0.0;
        if (b > 0.0)
            return (std::sqrt(a * a + 4.0 * b * room) - a) / (2.0 * b);
        return a > 0.0 ? room / a : 0.0;
    }
};
