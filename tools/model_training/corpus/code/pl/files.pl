use strict;
use warnings;
use File::Find;
use Data::Dumper;

my %sizes;
find(sub {
    return unless -f $_;
    my ($ext) = $_ =~ /\.(\w+)$/;
    $ext //= 'none';
    $sizes{$ext} += -s $_;
}, $ARGV[0] // '.');

for my $ext (sort { $sizes{$b} <=> $sizes{$a} } keys %sizes) {
    printf "%-8s %10d bytes\n", $ext, $sizes{$ext};
}

my @people = (
    { name => 'Ana', age => 31 },
    { name => 'Bo',  age => 17 },
);
my @adults = grep { $_->{age} >= 18 } @people;
print Dumper(\@adults);

my $text = "the cat sat on the mat";
(my $copy = $text) =~ s/cat/dog/g;
my @words = split ' ', $copy;
print scalar(@words), " words: @words\n";
unless (@adults) { die "no adults\n"; }
local $| = 1;
open my $out, '>', 'out.txt' or die $!;
print {$out} join("\n", map { uc } @words), "\n";
close $out;
