#!/usr/bin/perl
# Writes a deb822 source list of deb-src entries for the mirrors the
# machine's apt configuration lists, for deps.sh's private apt-get.
#
#   platform/windows/deb-src-list.pl [SOURCELIST PARTSDIR] > private.sources
#
# Without arguments it reads the files apt itself reads (Dir::Etc::SourceList
# and the *.list and *.sources files in Dir::Etc::SourceParts, in apt's
# order). Both formats are read: one-line ("deb [opts] uri suite comps") and
# deb822 stanzas (several Types, URIs and Suites, Enabled: no, inline keys).
#
# apt lets a mirror be listed twice, but as deb-src twins in one folder the
# entries are read in another order, and apt refuses a source whose
# Signed-By is set once and left out (or set otherwise) later. So every
# uri+suite is written once: the union of its components, one Signed-By
# (the keys any of its entries named), and the first value of each other
# option.
use strict;
use warnings;

my @files;
if (@ARGV == 2) {
    my ($list, $parts) = @ARGV;
    push @files, $list if -f $list;
    push @files, part_files($parts);
} elsif (@ARGV == 0) {
    my %dir;
    for (`apt-config shell list Dir::Etc::SourceList/f parts Dir::Etc::SourceParts/d`) {
        $dir{$1} = $2 if /^(\w+)='(.*)'$/;
    }
    defined $dir{list} && defined $dir{parts} or die "deb-src-list: apt-config gave no source paths\n";
    push @files, $dir{list} if -f $dir{list};
    push @files, part_files($dir{parts});
} else {
    die "usage: $0 [SOURCELIST PARTSDIR]\n";
}

# apt reads only these names from the parts folder, sorted.
sub part_files {
    my ($dir) = @_;
    opendir(my $dh, $dir) or return ();
    my @names = sort grep { /^[A-Za-z0-9_.:-]+\.(list|sources)$/ && -f "$dir/$_" } readdir $dh;
    closedir $dh;
    return map { "$dir/$_" } @names;
}

# Options that choose binary indices have no meaning for sources; the rest
# (trusted, check-valid-until, ...) apply to the mirror as a whole and have
# the same lower-case names in both formats.
sub keep_option { return $_[0] !~ /^(arch|architectures|lang|languages|target|targets)([-+].*)?$/ }

my (@order, %entries);

sub add_entry {
    my ($where, $uri, $suite, $components, $options) = @_;
    $uri .= '/' unless $uri =~ m{/$};
    my $key = "$uri $suite";
    my $entry = $entries{$key};
    if (!$entry) {
        $entry = $entries{$key} = { uri => $uri, suite => $suite, components => [], options => {}, keys => [] };
        push @order, $key;
    }
    for my $c (@$components) {
        push @{$entry->{components}}, $c unless grep { $_ eq $c } @{$entry->{components}};
    }
    for my $name (sort keys %$options) {
        my $value = $options->{$name};
        if ($name eq 'signed-by') {
            # A key block stays one item; paths and fingerprints are a list.
            my @items = $value =~ /-----BEGIN PGP/ ? ($value) : grep { length } split /[\s,]+/, $value;
            for my $item (@items) {
                push @{$entry->{keys}}, $item unless grep { $_ eq $item } @{$entry->{keys}};
            }
        } elsif (keep_option($name)) {
            $entry->{options}{$name} //= $value;
        }
    }
    if (grep { /-----BEGIN PGP/ } @{$entry->{keys}} and @{$entry->{keys}} > 1) {
        die "deb-src-list: $where: $uri $suite is signed by an inline key and by other keys; apt accepts one of the two only\n";
    }
}

sub read_one_line {
    my ($file, $fh) = @_;
    while (my $line = <$fh>) {
        $line =~ s/#.*//;
        next unless $line =~ /\S/;
        my $where = "$file:$.";
        my ($type, $rest) = $line =~ /^\s*(\S+)\s*(.*)$/;
        my %options;
        if ($rest =~ s/^\[([^\]]*)\]\s*//) {
            for my $opt (split ' ', $1) {
                my ($name, $value) = $opt =~ /^([^=]+)=(.*)$/ or die "deb-src-list: $where: option '$opt' has no value\n";
                $options{lc $name} = $value;
            }
        }
        next unless $type eq 'deb' || $type eq 'deb-src';
        my ($uri, $suite, @components) = split ' ', $rest;
        defined $suite or die "deb-src-list: $where: an entry needs a URI and a suite\n";
        add_entry($where, $uri, $suite, \@components, \%options);
    }
}

sub read_deb822 {
    my ($file, $fh) = @_;
    my (%fields, $last, $start);
    my $flush = sub {
        if (%fields) {
            add_stanza("$file:$start", \%fields);
        }
        %fields = ();
        undef $last;
    };
    while (my $line = <$fh>) {
        chomp $line;
        if ($line =~ /^#/) {
            next;
        } elsif ($line !~ /\S/) {
            $flush->();
        } elsif ($line =~ /^\s/) {
            defined $last or die "deb-src-list: $file:$.: a continuation line outside a field\n";
            $line =~ s/^\s+|\s+$//g;
            $fields{$last} .= "\n" . ($line eq '.' ? '' : $line);
        } elsif ($line =~ /^([^:\s]+):\s*(.*?)\s*$/) {
            $start = $. unless %fields;
            $last = lc $1;
            $fields{$last} = $2;
        } else {
            die "deb-src-list: $file:$.: not a field: $line\n";
        }
    }
    $flush->();
}

sub add_stanza {
    my ($where, $fields) = @_;
    my %f = %$fields;
    return if defined $f{enabled} && $f{enabled} =~ /^(no|false|off|without|disable|0)$/i;
    my @types = split ' ', (delete $f{types} // '');
    return unless grep { $_ eq 'deb' || $_ eq 'deb-src' } @types;
    my @uris = split ' ', (delete $f{uris} // '');
    my @suites = split ' ', (delete $f{suites} // '');
    my @components = split ' ', (delete $f{components} // '');
    delete $f{enabled};
    @uris && @suites or die "deb-src-list: $where: a stanza needs URIs and Suites\n";
    my %options;
    for my $name (keys %f) {
        my $value = $f{$name};
        $value =~ s/^\n// if $name eq 'signed-by';
        $options{$name} = $value;
    }
    for my $uri (@uris) {
        for my $suite (@suites) {
            add_entry($where, $uri, $suite, \@components, \%options);
        }
    }
}

for my $file (@files) {
    open(my $fh, '<', $file) or die "deb-src-list: cannot read $file: $!\n";
    if ($file =~ /\.sources$/) { read_deb822($file, $fh) } else { read_one_line($file, $fh) }
    close $fh;
}

@order or die "deb-src-list: no deb or deb-src entries in @files\n";

sub field_name { return join '-', map { ucfirst } split /-/, $_[0] }

my @stanzas;
for my $key (@order) {
    my $e = $entries{$key};
    my @lines = ("Types: deb-src", "URIs: $e->{uri}", "Suites: $e->{suite}");
    push @lines, "Components: @{$e->{components}}" if @{$e->{components}};
    if (@{$e->{keys}} == 1 && $e->{keys}[0] =~ /\n/) {
        push @lines, "Signed-By:", map { ' ' . (length $_ ? $_ : '.') } split /\n/, $e->{keys}[0];
    } elsif (@{$e->{keys}}) {
        push @lines, "Signed-By: " . join(' ', @{$e->{keys}});
    }
    push @lines, map { field_name($_) . ": $e->{options}{$_}" } sort keys %{$e->{options}};
    push @stanzas, join("\n", @lines) . "\n";
}
print join("\n", @stanzas);
