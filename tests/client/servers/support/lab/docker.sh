# The lab's Docker: containers, images, networks and volumes as folders and
# files under the lab's state, answered in Docker's own output forms.
d=/tmp/ky-lab/docker

no_container() {
    echo "Error response from daemon: No such container: $1" >&2
    exit 1
}

# Image names may hold "/": kept with "%" in its place.
image_file() { echo "$d/images/$(echo "$1" | sed 's|:latest$||; s|/|%|g')"; }
. /tmp/ky-lab/bin/container.sh

# Fills a Go template of Docker's with a container's fields.
container_line() {
    c="$d/containers/$1"
    state="$(cat "$c/state")"
    case "$state" in
    running) status="Up 5 minutes" ;;
    exited) status="Exited (0) 5 minutes ago" ;;
    *) status="Created" ;;
    esac
    ports="$(sed 's|^\([0-9]*\):\(.*\)$|0.0.0.0:\1->\2|' "$c/ports" 2>/dev/null | paste -sd, - | sed 's/,/, /g')"
    [ -f "$c/ports-shown" ] && ports="$(cat "$c/ports-shown")"
    format="$2"
    [ -n "$format" ] || format='{{.ID}}   {{.Image}}   {{.Command}}   {{.Status}}   {{.Ports}}   {{.Names}}'
    printf '%s\n' "$format" | awk -v id="$(cat "$c/id")" -v image="$(cat "$c/image")" \
        -v command="\"$(cat "$c/command")\"" -v cmd="$(cat "$c/command")" -v status="$status" -v state="$state" -v ports="$ports" -v name="$1" \
        -v running="$([ "$state" = running ] && echo true || echo false)" '{
        gsub(/\{\{ *\.ID *\}\}/, id); gsub(/\{\{ *\.Image *\}\}/, image); gsub(/\{\{ *\.Command *\}\}/, command)
        gsub(/\{\{ *\.Status *\}\}/, status); gsub(/\{\{ *\.State *\}\}/, state); gsub(/\{\{ *\.Ports *\}\}/, ports)
        gsub(/\{\{ *\.Config\.Cmd *\}\}/, "[" cmd "]"); gsub(/\{\{ *\.Names *\}\}/, name); gsub(/\{\{ *\.Name *\}\}/, "/" name)
        gsub(/\{\{ *\.State\.Status *\}\}/, state); gsub(/\{\{ *\.State\.Running *\}\}/, running)
        print }'
}

format_of() {
    while [ $# -gt 0 ]; do
        case "$1" in
        --format | -f) echo "$2"; return ;;
        --format=*) echo "${1#--format=}"; return ;;
        -q | --quiet) echo "{{.ID}}"; return ;;
        esac
        shift
    done
}

# Removes named networks or volumes; Docker's complaint (a printf format
# for the name) for the first that does not exist.
remove_entries() {
    folder="$1"
    complaint="$2"
    shift 2
    for name in "$@"; do
        case "$name" in -*) continue ;; esac
        if [ ! -e "$d/$folder/$name" ]; then
            # shellcheck disable=SC2059
            printf "Error response from daemon: $complaint\n" "$name" >&2
            exit 1
        fi
        rm -f "${d:?}/$folder/$name"
        echo "$name"
    done
}

new_id() { od -An -N32 -tx1 /dev/urandom | tr -d ' \n'; }

list_names() {
    for entry in "$d/$1"/*; do
        # An image's environment file is no image.
        case "$entry" in "$d/images/"*.env) continue ;; esac
        [ -e "$entry" ] && basename "$entry" | sed 's|%|/|g'
    done
}

command="${1:-}"
[ $# -gt 0 ] && shift
case "$command" in
--version | version) echo "Docker version 24.0.5, build ced0996" ;;
ps)
    all=""
    for word in "$@"; do case "$word" in -a | --all) all=1 ;; esac; done
    format="$(format_of "$@")"
    [ -n "$format" ] || echo "CONTAINER ID   IMAGE   COMMAND   STATUS   PORTS   NAMES"
    for name in $(list_names containers); do
        if [ -n "$all" ] || [ "$(cat "$d/containers/$name/state")" = running ]; then container_line "$name" "$format"; fi
    done
    ;;
inspect)
    format="$(format_of "$@")"
    for name in "$@"; do
        case "$name" in -* | "$format") continue ;; esac
        if [ -d "$d/containers/$name" ]; then
            container_line "$name" "$format"
        else
            echo "Error: No such object: $name" >&2
            exit 1
        fi
    done
    ;;
stop | start | restart | kill)
    for name in "$@"; do
        case "$name" in -*) continue ;; esac
        [ -d "$d/containers/$name" ] || no_container "$name"
        [ "$command" = stop ] || [ "$command" = kill ] && stop_container "$name"
        if [ "$command" = stop ] || [ "$command" = kill ]; then echo exited; else echo running; fi >"$d/containers/$name/state"
        echo "$name"
    done
    ;;
rm)
    for name in "$@"; do
        case "$name" in -*) continue ;; esac
        [ -d "$d/containers/$name" ] || no_container "$name"
        stop_container "$name"
        rm -rf "${d:?}/containers/$name"
        echo "$name"
    done
    ;;
exec | cp | logs)
    # A container that runs carries the command out.
    if [ "$command" = exec ]; then
        detach=""
        while [ $# -gt 0 ]; do
            case "$1" in
            -d) detach=1 ;;
            -*) ;;
            *) break ;;
            esac
            shift
        done
        [ -d "$d/containers/$1" ] || no_container "$1"
        [ -s "$d/containers/$1/pid" ] && exec_in_container "$detach" "$@"
    elif [ "$command" = cp ] && [ -d "$(container_root "${2%%:*}")" ]; then
        exec cp "$1" "$(container_root "${2%%:*}")/${2#*:}"
    fi
    for word in "$@"; do
        case "$word" in -*) continue ;; esac
        name="${word%%:*}"
        if [ "$command" != cp ] || [ "$name" != "$word" ]; then
            [ -d "$d/containers/$name" ] || no_container "$name"
            [ "$command" = cp ] || break
        fi
    done
    ;;
rmi | image)
    if [ "$command" = image ]; then
        sub="$1"
        shift
        case "$sub" in
        ls) set -- images "$@" ;;
        rm) set -- rmi "$@" ;;
        esac
        exec sh "$0" "$@"
    fi
    for name in "$@"; do
        case "$name" in -*) continue ;; esac
        if [ ! -e "$(image_file "$name")" ]; then
            echo "Error response from daemon: No such image: ${name%:latest}:latest" >&2
            exit 1
        fi
        # The image's environment file stays: a container reads it when it
        # starts, which can come after its image was removed. Listings skip it.
        rm -f "$(image_file "$name")"
        echo "Untagged: ${name%:latest}:latest"
    done
    ;;
images)
    format="$(format_of "$@")"
    [ -n "$format" ] || { format="{{.Repository}}   latest"; echo "REPOSITORY   TAG"; }
    for name in $(list_names images); do
        printf '%s\n' "$format" | awk -v r="$name" '{ gsub(/\{\{ *\.Repository *\}\}/, r); gsub(/\{\{ *\.Tag *\}\}/, "latest"); print }'
    done
    ;;
build)
    tag=""
    folder=""
    while [ $# -gt 0 ]; do
        case "$1" in
        -t | --tag) tag="$2"; shift ;;
        -*) ;;
        *) folder="$1" ;;
        esac
        shift
    done
    if [ ! -f "$folder/Dockerfile" ]; then
        echo "unable to prepare context: unable to evaluate symlinks in Dockerfile path: lstat $folder/Dockerfile: no such file or directory" >&2
        exit 1
    fi
    new_id >"$(image_file "$tag")"
    # The image's environment, for its containers.
    sed -n -E 's/^ENV[[:space:]]+([A-Za-z_][A-Za-z0-9_]*)[=[:space:]]+"?([^"]*)"?[[:space:]]*$/\1=\2/p' "$folder/Dockerfile" \
        >"$(image_file "$tag").env"
    echo "Successfully tagged ${tag}:latest"
    ;;
run)
    name=""
    ports=""
    volumes=""
    while [ $# -gt 0 ]; do
        case "$1" in
        --name) name="$2"; shift ;;
        -p | --publish) ports="$ports $2"; shift ;;
        -v | --volume) volumes="$volumes ${2%%:*}"; shift ;;
        --network | --restart | --cap-add | --sysctl | -e | --env | --log-driver | --log-opt | --device | --mount | \
            --hostname | --ip | -w | --entrypoint | -h | --ulimit) shift ;;
        -*) ;;
        *) break ;;
        esac
        shift
    done
    image="${1:-}"
    [ $# -gt 0 ] && shift
    if [ -d "$d/containers/$name" ]; then
        echo "docker: Error response from daemon: Conflict. The container name \"/$name\" is already in use by container \"$(cat "$d/containers/$name/id")\". You have to remove (or rename) that container to be able to reuse that name." >&2
        exit 125
    fi
    c="$d/containers/$name"
    mkdir -p "$c"
    new_id >"$c/id"
    echo "$image" >"$c/image"
    echo "$*" >"$c/command"
    echo running >"$c/state"
    : >"$c/ports"
    for port in $ports; do echo "$port" >>"$c/ports"; done
    for volume in $volumes; do
        case "$volume" in /*) ;; *) touch "$d/volumes/$volume" ;; esac
    done
    start_container "$name" "$image"
    cat "$c/id"
    ;;
network)
    sub="$1"
    shift
    case "$sub" in
    ls)
        format="$(format_of "$@")"
        [ -n "$format" ] || { format="{{.ID}}   {{.Name}}   bridge   local"; echo "NETWORK ID   NAME   DRIVER   SCOPE"; }
        for name in bridge host none $(list_names networks); do
            printf '%s\n' "$format" | awk -v n="$name" '{ gsub(/\{\{ *\.Name *\}\}/, n); gsub(/\{\{ *\.ID *\}\}/, "0123456789ab"); print }'
        done
        ;;
    create)
        options=""
        for word in "$@"; do options="$options $word"; done
        name="$(eval "echo \${$#}")"
        if [ -e "$d/networks/$name" ]; then
            echo "Error response from daemon: network with name $name already exists" >&2
            exit 1
        fi
        echo "$options" >"$d/networks/$name"
        new_id
        echo
        ;;
    rm) remove_entries networks "network %s not found" "$@" ;;
    connect | disconnect)
        [ -d "$d/containers/$2" ] || no_container "$2"
        [ "$sub" = connect ] && join_network "$2"
        ;;
    esac
    ;;
volume)
    sub="$1"
    shift
    case "$sub" in
    ls)
        format="$(format_of "$@")"
        [ -n "$format" ] || { format="local   {{.Name}}"; echo "DRIVER   VOLUME NAME"; }
        [ "$format" = "{{.ID}}" ] && format="{{.Name}}"
        for name in $(list_names volumes); do
            printf '%s\n' "$format" | awk -v n="$name" '{ gsub(/\{\{ *\.Name *\}\}/, n); print }'
        done
        ;;
    create) touch "$d/volumes/$1" && echo "$1" ;;
    rm) remove_entries volumes "get %s: no such volume" "$@" ;;
    esac
    ;;
*)
    echo "docker: '$command' is not a docker command." >&2
    exit 1
    ;;
esac
exit 0
