// The whole-process baseline for loading a terrain: Armadillo's auto-detecting load of the
// file, then its point count, as `quendal-batch info` prints it.

#include <cstdio>

#include <armadillo>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quendal_arma_load FILE\n");
        return 2;
    }
    arma::mat m;
    if (!m.load(argv[1], arma::auto_detect)) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    std::printf("%llu points\n", static_cast<unsigned long long>(m.n_rows));
    return 0;
}
