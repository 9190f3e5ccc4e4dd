// Exact-count colour quantizer (Ward merging, one-level dither splitting) for the artwork
// generator.
#include "art/quantize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace ehsi::art {
namespace {

// Gives a picture exactly the requested number of distinct colours. Quantize calls SplitOnce until
// the histogram holds at least the target, each call adding one colour found by NearestFree. If
// there are then too many, MergeTo greedily joins clusters by the Ward cost from MergeCost, using
// the cheapest partner that FindNearest caches for each cluster, and returns a map from every
// original colour to its final one. Colours in keep become fixed clusters that never move, never
// merge with each other and are never split. An infinite cost marks a pair that may not merge.
constexpr double kInfinite = std::numeric_limits<double>::infinity();

bool Contains(std::span<const uint32_t> list, uint32_t c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

std::map<uint32_t, int64_t> Histogram(const std::vector<uint32_t>& pixels) {
    std::map<uint32_t, int64_t> h;
    for (uint32_t p : pixels) {
        ++h[p];
    }
    return h;
}

// Weighted squared distance: the eye is most sensitive to green, least to blue.
double Distance2(double r1, double g1, double b1, double r2, double g2, double b2) {
    const double dr = r1 - r2;
    const double dg = g1 - g2;
    const double db = b1 - b2;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

// The nearest colour (by growing steps) that is neither in use nor pure black.
uint32_t NearestFree(uint32_t c, const std::set<uint32_t>& used) {
    // Tries distance d = 1, 2, … up to 255, and at each d the eight moves in the order below: grey
    // darker, grey lighter, then each channel down and up. Moves that leave 0..255 are skipped,
    // and the first free, non-black candidate wins, so the result is deterministic.
    const int r = Red(c);
    const int g = Green(c);
    const int b = Blue(c);
    for (int d = 1; d < 256; ++d) {
        const std::array<std::array<int, 3>, 8> steps = {{
            {-d, -d, -d},
            {d, d, d},
            {0, -d, 0},
            {0, d, 0},
            {-d, 0, 0},
            {d, 0, 0},
            {0, 0, -d},
            {0, 0, d},
        }};
        for (const auto& s : steps) {
            const int nr = r + s[0];
            const int ng = g + s[1];
            const int nb = b + s[2];
            if (nr < 0 || ng < 0 || nb < 0 || nr > 255 || ng > 255 || nb > 255) {
                continue;
            }
            const uint32_t candidate = Xrgb(nr, ng, nb);
            if (candidate != kBlack && !used.contains(candidate)) {
                return candidate;
            }
        }
    }
    throw std::runtime_error("no free colour left");
}

// Moves every second pixel of the most frequent splittable colour to a new nearby colour.
void SplitOnce(std::vector<uint32_t>& pixels, std::span<const uint32_t> keep) {
    const auto hist = Histogram(pixels);
    uint32_t best = 0;
    // Only colours outside keep with at least two pixels qualify, because best_count starts at 1
    // and the test is strictly greater. Among equal counts the lowest colour value wins, since the
    // map is ascending. The fresh colour is absent from the picture, so each call adds exactly one
    // colour.
    int64_t best_count = 1;
    for (const auto& [colour, count] : hist) {
        if (!Contains(keep, colour) && count > best_count) {
            best = colour;
            best_count = count;
        }
    }
    if (best_count < 2) {
        throw std::runtime_error("too few colours and none left to split");
    }
    std::set<uint32_t> used;
    for (const auto& entry : hist) {
        used.insert(entry.first);
    }
    const uint32_t fresh = NearestFree(best, used);
    // Alternates over matches in scan order: of five pixels of best, the 2nd and 4th become fresh
    // and three stay.
    bool odd = false;
    for (uint32_t& p : pixels) {
        if (p == best) {
            if (odd) {
                p = fresh;
            }
            odd = !odd;
        }
    }
}

// r, g and b hold colour sums weighted by pixel count n, so the mean is sum / n. A fixed cluster
// reports its kept colour as its mean whatever it absorbs.
struct Cluster {
    double r = 0;
    double g = 0;
    double b = 0;
    double n = 0;
    bool fixed = false;
    uint32_t colour = 0;  // the kept colour of a fixed cluster
    bool alive = true;
    size_t nearest = 0;
    double nearest_cost = kInfinite;

    double MeanR() const { return fixed ? Red(colour) : r / n; }
    double MeanG() const { return fixed ? Green(colour) : g / n; }
    double MeanB() const { return fixed ? Blue(colour) : b / n; }
};

// Squared error added by merging two clusters.
double MergeCost(const Cluster& a, const Cluster& b) {
    // A fixed cluster acts as one of unbounded weight that stays put, so the cost is the other
    // side's count times the distance. Between free clusters it is n_a n_b / (n_a + n_b) times d;
    // counts 3 and 1 give 0.75 d.
    if (a.fixed && b.fixed) {
        return kInfinite;
    }
    const double d = Distance2(a.MeanR(), a.MeanG(), a.MeanB(), b.MeanR(), b.MeanG(), b.MeanB());
    if (a.fixed) {
        return b.n * d;
    }
    if (b.fixed) {
        return a.n * d;
    }
    return a.n * b.n / (a.n + b.n) * d;
}

void FindNearest(std::vector<Cluster>& clusters, size_t i) {
    Cluster& c = clusters[i];
    // Starting at i with infinite cost means a cluster with no mergeable live partner keeps
    // nearest_cost infinite.
    c.nearest = i;
    c.nearest_cost = kInfinite;
    for (size_t j = 0; j < clusters.size(); ++j) {
        if (j != i && clusters[j].alive) {
            const double cost = MergeCost(c, clusters[j]);
            if (cost < c.nearest_cost) {
                c.nearest_cost = cost;
                c.nearest = j;
            }
        }
    }
}

// Maps every colour of the picture to one of exactly `colours` colours.
std::map<uint32_t, uint32_t> MergeTo(const std::map<uint32_t, int64_t>& hist, size_t colours,
                                     std::span<const uint32_t> keep) {
    std::vector<Cluster> clusters;
    std::vector<uint32_t> source;
    // One cluster per distinct colour; source[k] remembers the colour that cluster k started as.
    for (const auto& [colour, count] : hist) {
        Cluster c;
        c.r = static_cast<double>(Red(colour)) * static_cast<double>(count);
        c.g = static_cast<double>(Green(colour)) * static_cast<double>(count);
        c.b = static_cast<double>(Blue(colour)) * static_cast<double>(count);
        c.n = static_cast<double>(count);
        c.fixed = Contains(keep, colour);
        c.colour = colour;
        clusters.push_back(c);
        source.push_back(colour);
    }
    std::vector<size_t> parent(clusters.size());
    for (size_t i = 0; i < clusters.size(); ++i) {
        parent[i] = i;
        FindNearest(clusters, i);
    }

    size_t alive = clusters.size();
    while (alive > colours) {
        // Picks the live cluster with the lowest cached cost; ties go to the lowest index.
        size_t i = clusters.size();
        for (size_t k = 0; k < clusters.size(); ++k) {
            if (clusters[k].alive &&
                (i == clusters.size() || clusters[k].nearest_cost < clusters[i].nearest_cost)) {
                i = k;
            }
        }
        // An infinite best cost means every remaining live pair is two kept colours.
        if (!(clusters[i].nearest_cost < kInfinite)) {
            throw std::runtime_error("more kept colours than the picture may use");
        }
        size_t j = clusters[i].nearest;
        // If j is fixed it becomes the survivor. When i is fixed no swap is needed, and two fixed
        // clusters cannot be picked because their cost is infinite.
        if (clusters[j].fixed) {
            std::swap(i, j);  // the kept colour survives
        }
        Cluster& into = clusters[i];
        Cluster& gone = clusters[j];
        into.r += gone.r;
        into.g += gone.g;
        into.b += gone.b;
        into.n += gone.n;
        gone.alive = false;
        parent[j] = i;
        --alive;

        // Clusters that pointed at either merged index rescan, since their partner grew or
        // vanished. For the rest, costs to untouched clusters are unchanged, so only the grown
        // cluster needs checking.
        FindNearest(clusters, i);
        for (size_t k = 0; k < clusters.size(); ++k) {
            Cluster& c = clusters[k];
            if (!c.alive || k == i) {
                continue;
            }
            if (c.nearest == i || c.nearest == j) {
                FindNearest(clusters, k);
            } else {
                const double cost = MergeCost(c, into);
                if (cost < c.nearest_cost) {
                    c.nearest_cost = cost;
                    c.nearest = i;
                }
            }
        }
    }

    // Final colours: kept colours first, then the others by falling pixel count; a mean that
    // rounds onto a colour already taken moves to the nearest free one.
    std::vector<size_t> order;
    for (size_t k = 0; k < clusters.size(); ++k) {
        if (clusters[k].alive) {
            order.push_back(k);
        }
    }
    // Kept colours claim their exact values first, then larger clusters choose before smaller
    // ones, so a collision moves the smaller cluster's colour.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (clusters[a].fixed != clusters[b].fixed) {
            return clusters[a].fixed;
        }
        return clusters[a].n > clusters[b].n;
    });
    std::map<size_t, uint32_t> final_colour;
    std::set<uint32_t> taken;
    for (size_t k : order) {
        const Cluster& c = clusters[k];
        uint32_t colour = c.colour;
        if (!c.fixed) {
            const auto channel = [&](double sum) {
                return static_cast<uint32_t>(std::clamp(std::lround(sum / c.n), 0L, 255L));
            };
            colour = Xrgb(channel(c.r), channel(c.g), channel(c.b));
            // Black stays reserved as the key unless it is kept. NearestFree skips taken colours
            // and never returns black, so the final colours are distinct.
            if (taken.contains(colour) || (colour == kBlack && !Contains(keep, kBlack))) {
                colour = NearestFree(colour, taken);
            }
        }
        taken.insert(colour);
        final_colour[k] = colour;
    }

    std::map<uint32_t, uint32_t> mapping;
    for (size_t k = 0; k < clusters.size(); ++k) {
        // Follows parent links to the live root, so every original colour maps to that root's
        // final colour.
        size_t root = k;
        while (parent[root] != root) {
            root = parent[root];
        }
        mapping[source[k]] = final_colour.at(root);
    }
    return mapping;
}

}  // namespace

IndexedImage Quantize(const RgbImage& image, int colours, std::span<const uint32_t> keep) {
    // Indices are stored as uint8_t, which holds at most 256 palette entries.
    if (colours < 1 || colours > 256) {
        throw std::invalid_argument("a palettized picture has 1 to 256 colours");
    }
    std::vector<uint32_t> pixels = image.pixels;
    const auto target = static_cast<size_t>(colours);
    // Each split adds exactly one colour, so this loop stops at the target; a picture that already
    // has enough colours skips it.
    while (Histogram(pixels).size() < target) {
        SplitOnce(pixels, keep);
    }
    const auto hist = Histogram(pixels);
    if (hist.size() > target) {
        const auto mapping = MergeTo(hist, target, keep);
        for (uint32_t& p : pixels) {
            p = mapping.at(p);
        }
    }

    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    for (const auto& entry : Histogram(pixels)) {
        out.palette.push_back(entry.first);  // ascending, so black (if used) is index 0
    }
    if (out.palette.size() != target) {
        throw std::logic_error("quantizer produced " + std::to_string(out.palette.size()) +
                               " colours instead of " + std::to_string(colours));
    }
    std::map<uint32_t, uint8_t> index;
    for (size_t i = 0; i < out.palette.size(); ++i) {
        index[out.palette[i]] = static_cast<uint8_t>(i);
    }
    out.indices.reserve(pixels.size());
    for (uint32_t p : pixels) {
        out.indices.push_back(index.at(p));
    }
    return out;
}

}  // namespace ehsi::art
